// Conversions into and out of the weighted colour space.
#include "WeightedColorSpace.h"

#include <algorithm>
#include <cmath>

namespace mirelo::pngcore {

// Tabulates a power curve for the 256 byte values, from which toVector() builds weighted floats
// and toColour() returns to bytes through the inverse power.
WeightedColorSpace::WeightedColorSpace() {
    for (int x = 0; x < 256; ++x) linear_[x] = float(std::pow(x / 255.0, gamma));
}

ColourVector WeightedColorSpace::toVector(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) const {
    const double alpha = linear_[a];
    // Runs from 0.01 at alpha 0 to 1 at alpha 255, so colour differences between transparent
    // pixels hardly count.
    const double w = transparencyScale + alpha * weightA * (1.0 - transparencyScale);
    return {float(weightR * linear_[r] * w), float(weightG * linear_[g] * w), float(weightB * linear_[b] * w),
            float(weightA * alpha)};
}

std::array<std::uint8_t, 4> WeightedColorSpace::toColour(const ColourVector& v) const {
    // Components at or below 0 become 0, since pow() of a negative base with a fractional exponent
    // gives NaN.
    auto back = [](double base) { return base <= 0 ? 0.0 : std::pow(base, 1.0 / gamma); };
    const double scale = transparencyScale + (1.0 - transparencyScale) * v[3];
    auto clamp8 = [](double x) { return std::uint8_t(std::clamp(x, 0.0, 255.0)); };
    return {clamp8(255.0 * back(v[0] / weightR) / scale), clamp8(255.0 * back(v[1] / weightG) / scale),
            clamp8(255.0 * back(v[2] / weightB) / scale), clamp8(255.0 * back(v[3] / weightA))};
}

}  // namespace mirelo::pngcore
