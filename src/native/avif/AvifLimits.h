// The pixel bounds every AVIF decode and encode is held to.
#pragma once

#include "mirl_avif.h"

#include <cstdint>

namespace mirelo::native::avif {

inline constexpr std::uint32_t maxSide = MIRL_AVIF_MAX_SIDE;
inline constexpr std::uint64_t maxPixels = MIRL_AVIF_MAX_PIXELS;

constexpr bool withinPixelLimits(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
}

}  // namespace mirelo::native::avif
