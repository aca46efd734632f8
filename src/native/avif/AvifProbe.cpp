// The AVIF signature probe and the family's release function.
#include "mirl_avif.h"

#include <avif/avif.h>

#include <cstdlib>

extern "C" int32_t mirl_avif_is_compatible(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return 0;
    try {
        avifROData input{data, static_cast<size_t>(size)};
        return avifPeekCompatibleFileType(&input) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" void mirl_avif_free(void* buffer) { std::free(buffer); }
