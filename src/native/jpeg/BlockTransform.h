// Colour conversion to YCbCr, optional 2x2 chroma averaging, and the forward DCT of every block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BlockLayout.h"

namespace mirelo::native::jpeg {

// DCT coefficients are kept in fixed point: this many units per coefficient step of 1.
inline constexpr float coefficientScale = 8.0f;

// Per component, blocksWide x blocksHigh blocks of 64 orthonormal DCT coefficients of the level-shifted
// samples, natural order, times coefficientScale.
struct CoefficientPlanes {
    std::array<std::vector<std::int16_t>, 3> blocks;
};

struct RgbxImage {
    const std::uint8_t* pixels;
    std::size_t stride;
};

// The picture's edges are extended by repeating the last column and row, as the MCUs need.
CoefficientPlanes transformBlocks(const RgbxImage& image, const FrameLayout& layout, int threads);

}  // namespace mirelo::native::jpeg
