// RGB to YUV conversion of a whole still split into horizontal bands converted side by side.
#pragma once

#include <avif/avif.h>

namespace mirelo::native::avif {

// avifImageRGBToYUV on `image` with up to `threads` workers; the planes come out byte for byte as one pass
// makes them. False when libavif refuses the conversion or a band cannot be set up.
bool rgbToYuvInBands(avifImage* image, const avifRGBImage& rgb, int threads);

}  // namespace mirelo::native::avif
