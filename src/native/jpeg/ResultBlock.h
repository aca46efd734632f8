// The one way both flat entry points hand a finished stream to the caller: a malloc'ed copy.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mirl_jpeg.h"

namespace mirelo::native::jpeg {

// MIRL_JPEG_OK with *out and *outSize set, or MIRL_JPEG_ENCODING_FAILED (outputs untouched) when the stream
// is empty or cannot be copied.
inline int32_t deliverStream(const std::vector<std::uint8_t>& stream, uint8_t** out, size_t* outSize) {
    if (stream.empty()) return MIRL_JPEG_ENCODING_FAILED;
    auto* block = static_cast<uint8_t*>(std::malloc(stream.size()));
    if (block == nullptr) return MIRL_JPEG_ENCODING_FAILED;
    std::memcpy(block, stream.data(), stream.size());
    *out = block;
    *outSize = stream.size();
    return MIRL_JPEG_OK;
}

}  // namespace mirelo::native::jpeg
