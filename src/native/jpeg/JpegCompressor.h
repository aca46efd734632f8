// One JPEG compression run over the libjpeg interface, with library errors turned into a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "EncoderTuning.h"

namespace mirelo::native::jpeg {

// Already checked at the C boundary: sides 1-65,500, stride >= width * 4, quality 0-100.
struct CompressRequest {
    const std::uint8_t* pixels;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t stride;
    int quality;
    std::span<const std::uint8_t> icc;
    bool progressive = true;  // false: one baseline scan
    int threads = 0;          // block-row workers; 0 sizes them to the machine (the bytes never depend on it)
};

// Appends the whole JPEG stream to `stream`; false when the library reported an error or the
// stream could not grow (it is then incomplete and must be discarded). Nothing is printed; only
// std::bad_alloc for the working buffers may be thrown, never from inside a library call.
bool compress(const CompressRequest& request, std::vector<std::uint8_t>& stream);

// The same with other tuning constants (the tuning bench); jpegli ignores them.
bool compress(const CompressRequest& request, const EncoderTuning& tuning, std::vector<std::uint8_t>& stream);

}  // namespace mirelo::native::jpeg
