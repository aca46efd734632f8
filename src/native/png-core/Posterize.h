// Posterisation of one 8-bit channel value onto a grid of the given step.
#pragma once

#include <cstdint>

namespace mirelo::pngcore {

inline std::uint8_t posterize(std::uint8_t value, int step) {
    if (step <= 1) return value;
    const int snapped = step * ((value + step / 2) / step);
    return std::uint8_t(snapped > 255 ? 255 : snapped);
}

}  // namespace mirelo::pngcore
