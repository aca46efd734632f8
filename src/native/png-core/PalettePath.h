// The lossy palette path for still PNGs at levels 1-4.
#pragma once

#include <optional>

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::pngcore {

// A palette (or posterised RGBA) file for the still image, or nothing when the image is 16-bit, cannot be
// decoded, has no opaque enough samples, or its remap error is over the level's limits.
std::optional<png::Bytes> efficient(png::ByteView data, int level);

// The palette or RGBA file written at the fastest setting, given the source's metadata and passed
// through the lossless optimiser keeping its filters.
png::Bytes finishLossyFile(png::Bytes written, png::ByteView source);

}  // namespace mirelo::pngcore
