// Block deviation from the luma DCT, the least over each block's neighbourhood, mapped to a factor.
#include "Masking.h"

#include <algorithm>
#include <cmath>

namespace mirelo::native::jpeg {

// Turns the luma DCT into one factor per block for all three components. Each luma block takes the
// least deviation among itself and its direct neighbours, which a clamped power curve maps to a
// factor. Chroma reads those finished factors, so luma has to come first.
std::array<std::vector<float>, 3> maskingFactors(const CoefficientPlanes& planes, const FrameLayout& layout,
                                                 const EncoderTuning& tuning) {
    const ComponentLayout& luma = layout.components[0];
    const std::size_t wide = luma.blocksWide, high = luma.blocksHigh;
    // The AC energy of an orthonormal DCT is the block's squared deviation from its mean.
    std::vector<float> deviation(wide * high);
    for (std::size_t b = 0; b < deviation.size(); ++b) {
        const std::int16_t* c = planes.blocks[0].data() + b * blockSize;
        float energy = 0;
        for (int k = 1; k < blockSize; ++k) energy += static_cast<float>(c[k]) * static_cast<float>(c[k]);
        // Dividing by coefficientScale removes the fixed point. A lone AC coefficient worth 80
        // gives sqrt(6400 / 64) = 10.
        deviation[b] = std::sqrt(energy / blockSize) / coefficientScale;
    }
    std::array<std::vector<float>, 3> factors;
    std::vector<float>& lumaFactors = factors[0];
    lumaFactors.resize(deviation.size());
    for (std::size_t y = 0; y < high; ++y)
        for (std::size_t x = 0; x < wide; ++x) {
            // One flat neighbour decides for a busy block: 12 here and 1 to the left give 1.
            // Neighbours outside the frame are skipped, and diagonal ones do not count.
            float least = deviation[y * wide + x];
            if (x > 0) least = std::min(least, deviation[y * wide + x - 1]);
            if (x + 1 < wide) least = std::min(least, deviation[y * wide + x + 1]);
            if (y > 0) least = std::min(least, deviation[(y - 1) * wide + x]);
            if (y + 1 < high) least = std::min(least, deviation[(y + 1) * wide + x]);
            // The 1e-3 floor keeps a flat block's zero out of pow, where a negative exponent would
            // give infinity. A deviation equal to maskReference gives 1 before clamping.
            const float factor = std::pow(std::max(least, 1e-3f) / tuning.maskReference, tuning.maskExponent);
            lumaFactors[y * wide + x] = std::clamp(factor, tuning.maskFloor, tuning.maskCeiling);
        }
    for (int c = 1; c < 3; ++c) {
        const ComponentLayout& chroma = layout.components[c];
        std::vector<float>& out = factors[c];
        out.resize(std::size_t{chroma.blocksWide} * chroma.blocksHigh);
        const std::size_t span = layout.subsampled ? 2 : 1;
        for (std::size_t y = 0; y < chroma.blocksHigh; ++y)
            for (std::size_t x = 0; x < chroma.blocksWide; ++x) {
                float least = tuning.maskCeiling;
                for (std::size_t dy = 0; dy < span; ++dy)
                    for (std::size_t dx = 0; dx < span; ++dx) {
                        // Clamping covers an odd luma grid: with 5 blocks across and subsampling,
                        // chroma block 2 asks for columns 4 and 5 and reads 4 twice.
                        const std::size_t ly = std::min(y * span + dy, high - 1), lx = std::min(x * span + dx, wide - 1);
                        least = std::min(least, lumaFactors[ly * wide + lx]);
                    }
                out[y * chroma.blocksWide + x] = least;
            }
    }
    return factors;
}

}  // namespace mirelo::native::jpeg
