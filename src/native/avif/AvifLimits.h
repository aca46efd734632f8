// The pixel bounds every AVIF decode and encode is held to.
#pragma once

#include <cstdint>

namespace mirelo::native::avif {

inline constexpr std::uint32_t maxSide = 32'768;
inline constexpr std::uint64_t maxPixels = 67'108'864;

constexpr bool withinPixelLimits(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
}

}  // namespace mirelo::native::avif
