// PNG files written from frames: the image data stream and the colour and metadata chunks that go with it.
#pragma once

#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/PNGChunks.h"
#include "mirelo/imaging/Properties.h"

#include <optional>

namespace mirelo::pngwrite {

struct EncodedPixels {
    png::ImageHeader header;
    png::Bytes stream;  // the zlib stream of the filtered rows
};

// The frame's pixels with alpha divided out, in the colour type of its layout (grey, RGB, RGBA at 8 or 16
// bits), or always RGBA at `rgbaDepth` (8 or 16) when given, so that animation frames share one header.
// Fast settings: the optimiser recompresses. Throws CodecError::encodingFailed("PNG encode").
EncodedPixels encodePixels(const Bitmap& image, std::optional<int> rgbaDepth = std::nullopt);

// iCCP for a profile-based space that suits the colour type (the named sRGB space is left to the marking
// step), pHYs from the DPI entries, eXIf when the map carries EXIF groups.
void appendDescriptionChunks(png::Bytes& out, const ColorSpace& space, const png::ImageHeader& header,
                             const PropertyMap& properties);

// The frame as tightly packed 8-bit straight-alpha RGBA, whatever its layout.
ByteString straightRGBA8(const Bitmap& image);

// A complete still PNG of the frame as given (never re-oriented). Throws CodecError::encodingFailed("PNG encode").
ByteString writePNG(const Bitmap& image, const PropertyMap& properties);

}  // namespace mirelo::pngwrite
