// PNG image data decoded to unfiltered, non-interlaced rows, and its expansion to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::pngcore {

using png::ByteView;
using png::Bytes;

struct RawImage {
    png::ImageHeader header;  // of this image (a frame's own size for APNG frames); never interlaced
    std::size_t rowBytes = 0;
    Bytes rows;  // height × rowBytes, packed as the header's depth says
    // The inflated stream itself when the source was not interlaced: its rows keep their original filters.
    Bytes filtered;
};

// Decodes one image's zlib stream. Nothing when the stream is corrupt, too short, uses an unknown filter,
// or would need more than `limit` bytes for its decompressed data.
std::optional<RawImage> decodeRaw(const png::ImageHeader& header, std::span<const ByteView> parts,
                                  std::uint64_t limit, bool keepFiltered);

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4, straight alpha
};

// Expands any colour type to 8-bit RGBA, applying PLTE and tRNS (16-bit samples keep their high byte).
// Nothing for a palette index outside the palette or a missing palette.
std::optional<RgbaImage> expandToRgba(const RawImage& image, ByteView palette, ByteView transparency);

}  // namespace mirelo::pngcore
