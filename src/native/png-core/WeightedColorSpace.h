// The weighted, alpha-scaled colour space in which the quantiser measures distances.
#pragma once

#include <array>
#include <cstdint>

namespace mirelo::pngcore {

using ColourVector = std::array<float, 4>;

class WeightedColorSpace {
public:
    static constexpr double gamma = 1.145;
    static constexpr double transparencyScale = 0.01;
    static constexpr double weightR = 1.0, weightG = 1.2, weightB = 0.8, weightA = 1.0;

    WeightedColorSpace();

    ColourVector toVector(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) const;
    // Back to 8-bit RGBA, clamped and truncated.
    std::array<std::uint8_t, 4> toColour(const ColourVector& v) const;

private:
    std::array<float, 256> linear_;  // (x / 255)^gamma
};

inline float distanceSquared(const ColourVector& a, const ColourVector& b) {
    const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2], d3 = a[3] - b[3];
    return d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3;
}

}  // namespace mirelo::pngcore
