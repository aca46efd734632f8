// The property map an encoder carries into its output, and the rewrites for upright, resized pixels.
#pragma once

#include "mirelo/imaging/DecodedImage.h"

namespace mirelo {

// The image's own properties with keepMetadata, otherwise only the orientation (top level and TIFF group).
// The orientation always survives.
PropertyMap outputProperties(const DecodedImage& image, bool keepMetadata);

// Orientation 1 at the top level and in the TIFF group, for pixels that are upright.
void markUpright(PropertyMap& properties);

// The EXIF group's pixel dimensions set to the size actually written.
void setExifPixelSize(PropertyMap& properties, std::int64_t width, std::int64_t height);

}  // namespace mirelo
