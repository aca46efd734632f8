// The EXIF/TIFF orientation transform applied to whole pixels of any byte width.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace mirelo {

struct OrientedSize {
    std::int64_t width;
    std::int64_t height;
};

inline bool isTransformingOrientation(std::int64_t orientation) { return orientation >= 2 && orientation <= 8; }
OrientedSize orientedSize(std::int64_t width, std::int64_t height, std::int64_t orientation);

// Moves every pixel of a width × height raster (bytesPerRow apart) to its place under the orientation;
// the result is tightly packed. Orientations outside 2–8 copy the pixels unchanged.
ByteString orientPixels(std::span<const std::uint8_t> pixels, std::int64_t width, std::int64_t height,
                        std::size_t bytesPerPixel, std::size_t bytesPerRow, std::int64_t orientation);

}  // namespace mirelo
