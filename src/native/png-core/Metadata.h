// Carrying a source file's metadata chunks into a newly written PNG.
#pragma once

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::pngcore {

// The new file with the source's ancillary metadata chunks (the colour and pixel-size chunks, eXIf, and
// every safe-to-copy chunk) placed straight after its IHDR, in source order.
png::Bytes withMetadata(png::ByteView newFile, png::ByteView source);

// True for a grey image that carries an ICC profile: that profile is a grey one, which a palette or colour file
// may not carry, so the pixels have to stay grey for the colours to stay right.
bool hasGreyProfile(const png::FileLayout& layout);

}  // namespace mirelo::pngcore
