// Applies a decoded image's orientation to its pixels and records orientation 1.
#pragma once

#include "mirelo/imaging/DecodedImage.h"

namespace mirelo {

// The image with its orientation (2–8) applied and orientation, TIFF orientation, pixel size and EXIF pixel
// dimensions updated; other orientations return it unchanged.
DecodedImage normalizedImage(DecodedImage image);

}  // namespace mirelo
