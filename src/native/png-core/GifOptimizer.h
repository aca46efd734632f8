// The GIF block rewriter: palette snapping and merging, local-table compaction or removal, LZW re-encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirelo::pngcore::gif {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The rewritten file, or nothing when the file does not parse completely.
std::optional<Bytes> optimise(ByteView data, bool keepMetadata, int level);

// A rewritten file with its global colour table cut to the entries its frames use (and their code sizes with
// it), the pixels unchanged; the file itself when that gains nothing or cannot be done safely.
Bytes trimGlobalTable(Bytes gif);

// Colour tables as 3 bytes per entry.
Bytes quantizePalette(ByteView table, int level);

struct SubBlocks {
    Bytes payload;
    std::size_t end = 0;  // just after the zero terminator
};
std::optional<SubBlocks> subblocks(ByteView data, std::size_t position);
// The payload as sub-blocks of at most 255 bytes, then the zero terminator.
void appendSubblocks(Bytes& out, ByteView payload);

struct FramePixels {
    Bytes indices;
    Bytes palette;  // for compact_local: padded to a power of two of at least 2 entries
    bool transparent = false;
    std::uint8_t transparentIndex = 0;
    int minCodeSize = 2;
};
std::optional<FramePixels> compactLocal(ByteView indices, ByteView palette, bool transparent,
                                        std::uint8_t transparentIndex);
std::optional<FramePixels> remapToGlobal(ByteView indices, ByteView localPalette, bool transparent,
                                         std::uint8_t transparentIndex, ByteView globalPalette);

}  // namespace mirelo::pngcore::gif
