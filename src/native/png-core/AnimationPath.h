// Re-encoding of animated PNGs with changed-region cropping and optional posterisation.
#pragma once

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::pngcore {

// The smaller of the lossless pass and a frame-by-frame re-encode; never larger than the input.
png::Bytes optimiseAnimation(png::ByteView data, int level);

}  // namespace mirelo::pngcore
