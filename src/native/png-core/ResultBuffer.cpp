// Result blocks of the flat functions and their release.
#include "ResultBuffer.h"

#include <cstdlib>
#include <cstring>

#include "mirl_png_core.h"

namespace mirelo::pngcore {

// Copies a finished vector into a malloc block owned by the C caller, which mirl_png_free() gives
// back through the matching free(); the out parameters are set only once the copy is complete.
std::int32_t releaseToCaller(const std::vector<std::uint8_t>& bytes, std::uint8_t** out, std::size_t* outSize) {
    if (bytes.empty()) return MIRL_PNG_FAILED;
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    if (!block) return MIRL_PNG_FAILED;
    std::memcpy(block, bytes.data(), bytes.size());
    *out = block;
    *outSize = bytes.size();
    return MIRL_PNG_OK;
}

}  // namespace mirelo::pngcore

extern "C" void mirl_png_free(uint8_t* buffer) { std::free(buffer); }
