// GIF palette work on entries and index bytes: snapping, compaction and remapping onto the global table.
#include <algorithm>
#include <array>
#include <map>

#include "GifLzw.h"
#include "GifOptimizer.h"
#include "LevelTable.h"
#include "Posterize.h"

namespace mirelo::pngcore::gif {
namespace {

// Packs an entry as 0xRRGGBB, so bytes 1, 2, 3 give 0x010203. Nothing is bounds-checked here:
// callers must keep entry below palette.size() / 3.
inline std::uint32_t rgbAt(ByteView palette, std::size_t entry) {
    return std::uint32_t(palette[entry * 3]) << 16 | std::uint32_t(palette[entry * 3 + 1]) << 8 | palette[entry * 3 + 2];
}

}  // namespace

// Snaps each channel to the level's step, then puts back the original colour of every entry that
// still stands alone. The table keeps its length and order, so index bytes stay valid without a
// rewrite.
Bytes quantizePalette(ByteView table, int level) {
    Bytes out(table.begin(), table.end());
    if (level >= 5) return out;
    // gifPaletteSteps has four entries, so level must be at least 1 here; level 5 and above have
    // already returned a plain copy.
    const int step = gifPaletteSteps[level - 1];
    const std::size_t entries = table.size() / 3;
    for (std::size_t i = 0; i < entries * 3; ++i) out[i] = posterize(table[i], step);
    // Counted on the fully snapped table before anything is put back. The counts are not updated
    // in the second loop, so the outcome for one entry does not depend on those restored before
    // it.
    std::map<std::uint32_t, int> occurrences;
    for (std::size_t e = 0; e < entries; ++e) ++occurrences[rgbAt(out, e)];
    // Only entries that land on another entry move; a lone snapped colour gains nothing.
    for (std::size_t e = 0; e < entries; ++e)
        if (occurrences[rgbAt(out, e)] == 1) std::copy(table.begin() + e * 3, table.begin() + e * 3 + 3, out.begin() + e * 3);
    return out;
}

// position must point at a length byte. Data that ends before a zero terminator gives nothing, not
// a partial payload.
std::optional<SubBlocks> subblocks(ByteView data, std::size_t position) {
    if (position >= data.size()) return std::nullopt;
    SubBlocks out;
    while (position < data.size()) {
        const std::size_t length = data[position++];
        if (length == 0) {
            out.end = position;
            return out;
        }
        if (position + length > data.size()) return std::nullopt;
        out.payload.insert(out.payload.end(), data.begin() + position, data.begin() + position + length);
        position += length;
    }
    return std::nullopt;
}

// Numbers colours in order of first use and gives equal colours one entry. Indices 5, 3, 5 with
// two different colours become 0, 1, 0 with a two-entry palette.
std::optional<FramePixels> compactLocal(ByteView indices, ByteView palette, bool transparent,
                                        std::uint8_t transparentIndex) {
    const std::size_t entries = palette.size() / 3;
    FramePixels out;
    out.transparent = transparent;
    out.transparentIndex = 0;
    std::vector<std::uint32_t> colours;
    // Entry 0 is reserved before any pixel is read. A transparent index past the palette is
    // allowed and takes black.
    if (transparent) colours.push_back(transparentIndex < entries ? rgbAt(palette, transparentIndex) : 0);
    std::map<std::uint32_t, int> position;  // entry 0 of a transparent frame is never matched
    std::array<int, 256> oldToNew;
    oldToNew.fill(-1);
    out.indices.resize(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint8_t index = indices[i];
        if (transparent && index == transparentIndex) {
            out.indices[i] = 0;
            continue;
        }
        if (index >= entries) return std::nullopt;
        if (oldToNew[index] < 0) {
            const std::uint32_t rgb = rgbAt(palette, index);
            // The candidate number is the next free slot. When the colour is already known,
            // emplace keeps the earlier number and nothing is appended.
            auto [it, inserted] = position.emplace(rgb, int(colours.size()));
            if (inserted) colours.push_back(rgb);
            oldToNew[index] = it->second;
        }
        if (oldToNew[index] > 255) return std::nullopt;
        out.indices[i] = std::uint8_t(oldToNew[index]);
    }
    if (colours.size() > 256) return std::nullopt;
    // GIF table sizes are powers of two, so five colours give eight entries, the last three black.
    std::size_t padded = 2;
    while (padded < colours.size()) padded *= 2;
    out.palette.assign(padded * 3, 0);
    for (std::size_t e = 0; e < colours.size(); ++e) {
        out.palette[e * 3] = std::uint8_t(colours[e] >> 16);
        out.palette[e * 3 + 1] = std::uint8_t(colours[e] >> 8);
        out.palette[e * 3 + 2] = std::uint8_t(colours[e]);
    }
    out.minCodeSize = std::max(2, bitsFor(colours.empty() ? 0 : colours.size() - 1));
    return out;
}

// Succeeds only when each opaque pixel's colour is in the global table exactly; no nearest match
// is tried. The returned palette stays empty.
std::optional<FramePixels> remapToGlobal(ByteView indices, ByteView localPalette, bool transparent,
                                         std::uint8_t transparentIndex, ByteView globalPalette) {
    const std::size_t localEntries = localPalette.size() / 3, globalEntries = globalPalette.size() / 3;
    std::map<std::uint32_t, int> firstGlobal;
    // Walking down lets the lowest index overwrite the others: if entries 1 and 4 are equal, 1 is
    // kept.
    for (std::size_t e = globalEntries; e-- > 0;) firstGlobal[rgbAt(globalPalette, e)] = int(e);
    std::array<int, 256> oldToGlobal;
    oldToGlobal.fill(-1);
    std::vector<bool> used(globalEntries, false);
    FramePixels out;
    out.indices.resize(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint8_t index = indices[i];
        if (transparent && index == transparentIndex) continue;
        if (index >= localEntries) return std::nullopt;
        if (oldToGlobal[index] < 0) {
            const auto it = firstGlobal.find(rgbAt(localPalette, index));
            if (it == firstGlobal.end()) return std::nullopt;
            oldToGlobal[index] = it->second;
            used[it->second] = true;
        }
        out.indices[i] = std::uint8_t(oldToGlobal[index]);
    }
    out.transparent = transparent;
    if (transparent) {
        // The transparent index must be an entry no opaque pixel uses, known only after the whole
        // first pass. With 0, 1 and 3 used it is 2. Transparent pixels are therefore filled in by
        // a second loop.
        const auto freeEntry = std::find(used.begin(), used.end(), false);
        if (freeEntry == used.end()) return std::nullopt;
        out.transparentIndex = std::uint8_t(freeEntry - used.begin());
        for (std::size_t i = 0; i < indices.size(); ++i)
            if (indices[i] == transparentIndex) out.indices[i] = out.transparentIndex;
    }
    return out;
}

}  // namespace mirelo::pngcore::gif
