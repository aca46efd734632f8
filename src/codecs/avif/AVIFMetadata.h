// The EXIF and XMP an AVIF output carries when metadata is kept.
#pragma once

#include "mirelo/imaging/DecodedImage.h"

#include <span>

namespace mirelo::avif {

// Adds what the file's container says beyond its pixels: the EXIF groups, the XMP packet, and the
// orientation that its rotation and mirror boxes mean (top level and TIFF group), which decoders apply
// rather than the EXIF tag's. A container that cannot be read adds nothing.
void addSourceMetadata(std::span<const std::uint8_t> file, PropertyMap& properties);

// The APP1-style payload ("Exif\0\0" then the TIFF block) of the image's groups with orientation 1, since
// the pixels are already upright; empty when there is nothing to write. libavif finds the TIFF header itself.
ByteString serializedEXIF(const DecodedImage& image);

// The source's own XMP packet updated for the upright image, else the packet of the image's groups; empty
// when there is neither.
ByteString serializedXMP(const DecodedImage& image);

}  // namespace mirelo::avif
