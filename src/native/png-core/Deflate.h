// zlib streams for PNG image data: bounded inflation, and compression with zlib or libdeflate.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::pngcore {

using png::ByteView;
using png::Bytes;

// Inflates a zlib stream split over parts into exactly `expectedSize` bytes. Nothing when the stream is
// corrupt or ends early; data past the expected size is ignored, as decoders do.
std::optional<Bytes> inflateExactly(std::span<const ByteView> parts, std::size_t expectedSize);

// zlib's compressor at a level 1-9 (1 is the fastest setting).
Bytes zlibCompress(ByteView raw, int level);

// libdeflate's compressor producing a zlib stream, at a level 1-12.
Bytes libdeflateCompress(ByteView raw, int level);

}  // namespace mirelo::pngcore
