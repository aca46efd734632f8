// Shrinking decoded PDF images: area averaging, the exact filter for reduction.
#pragma once

#include "mirelo/core/Bytes.h"

#include <cstdint>

namespace mirelo::pdf {

// Scales packed 8-bit pixels of `components` channels (width × height) to targetWidth × targetHeight (not larger)
// and writes each pixel in `outputPixelBytes` bytes: the channels, then 0xFF padding (RGB to RGBX).
Bytes scaleByArea(const std::uint8_t* pixels, std::int64_t width, std::int64_t height, int components,
                  std::int64_t targetWidth, std::int64_t targetHeight, int outputPixelBytes);

}  // namespace mirelo::pdf
