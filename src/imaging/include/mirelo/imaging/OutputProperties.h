// The property map an encoder carries into its output: the image's own, or only its orientation.
#pragma once

#include "mirelo/imaging/DecodedImage.h"

namespace mirelo {

// The image's own properties with keepMetadata, otherwise only the orientation (top level and TIFF group).
// The orientation always survives.
PropertyMap outputProperties(const DecodedImage& image, bool keepMetadata);

}  // namespace mirelo
