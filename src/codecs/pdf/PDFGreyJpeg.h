// Grey JPEG for grey PDF images: the native JPEG encoder writes colour only, and a DCT stream must carry
// exactly the components of the image's colour space.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirelo::pdf {

// A progressive, Huffman-optimised one-component JPEG in a block from the C heap (release with free), or null.
std::uint8_t* encodeGreyJpeg(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, int quality,
                             std::size_t& length);

}  // namespace mirelo::pdf
