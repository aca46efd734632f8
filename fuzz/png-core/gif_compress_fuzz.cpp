// Fuzzes mirl_gif_compress: the first byte picks the level and the metadata flag, the rest is the file.
#include <cstddef>
#include <cstdint>

#include "mirl_png_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int level = 1 + data[0] % 5;
    const bool keepMetadata = data[0] & 0x80;
    size_t length = 0;
    uint8_t* out = mirl_gif_compress(data + 1, size - 1, keepMetadata, level, &length);
    mirl_png_free(out, length);
    return 0;
}
