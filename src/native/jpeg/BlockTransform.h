// Colour conversion to YCbCr and the forward DCT of every block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Called on the worker thread with each block row of a component as soon as it is transformed, while it
// is still in the cache: (component, block row, its blocksWide blocks of coefficients). Must not throw.
using FinishedRow = std::function<void(int, std::uint32_t, const std::int16_t*)>;

// How a subsampled layout halves its chroma (see ChromaHalving.h).
struct ChromaHalving {
    int refinements = 0;
    float gain = 1;
};

// The picture's edges are extended by repeating the last column and row, as the MCUs need.
CoefficientPlanes transformBlocks(const RgbxImage& image, const FrameLayout& layout, int threads,
                                  const FinishedRow& finished = {}, const ChromaHalving& halving = {});

}  // namespace mirelo::native::jpeg
