// The EXIF and XMP an AVIF output carries when metadata is kept.
#pragma once

#include "mirelo/imaging/DecodedImage.h"

namespace mirelo::avif {

// The APP1-style payload ("Exif\0\0" then the TIFF block) of the image's groups with orientation 1, since
// the pixels are already upright; empty when there is nothing to write. libavif finds the TIFF header itself.
ByteString serializedEXIF(const DecodedImage& image);

// The XMP packet of the image's groups; empty when nothing maps.
ByteString serializedXMP(const DecodedImage& image);

}  // namespace mirelo::avif
