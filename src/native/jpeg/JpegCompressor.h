// One JPEG compression run over the libjpeg interface, with library errors turned into a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mirelo::native::jpeg {

// Already checked at the C boundary: sides 1-65,500, stride >= width * 4, quality 0-100.
struct CompressRequest {
    const std::uint8_t* pixels;
    std::uint32_t width;
    std::uint32_t height;
    std::size_t stride;
    int quality;
    std::span<const std::uint8_t> icc;
};

// Appends the whole JPEG stream to `stream`; false when the library reported an error or the
// stream could not grow (it is then incomplete and must be discarded). Nothing is printed; only
// std::bad_alloc for the staging buffer may be thrown, before the library runs.
bool compress(const CompressRequest& request, std::vector<std::uint8_t>& stream);

}  // namespace mirelo::native::jpeg
