// Result blocks of the flat functions and their release.
#include "ResultBuffer.h"

#include <cstdlib>
#include <cstring>

#include "mirl_png_core.h"

namespace mirelo::pngcore {

std::uint8_t* releaseToCaller(const std::vector<std::uint8_t>& bytes, std::size_t* outLength) {
    if (bytes.empty()) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    if (!block) return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    *outLength = bytes.size();
    return block;
}

}  // namespace mirelo::pngcore

extern "C" void mirl_png_free(uint8_t* pointer, size_t length) {
    if (!pointer || length == 0) return;
    std::free(pointer);
}
