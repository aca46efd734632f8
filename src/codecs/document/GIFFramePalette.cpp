// Per-frame GIF palettes through the optimiser's splitting quantiser, in its weighted colour space.
#include "GIFFramePalette.h"

#include "Quantizer.h"
#include "WeightedColorSpace.h"

#include <unordered_map>

namespace mirelo::gifwrite {
namespace {

// Turns straight RGBA pixels into palette indices for one GIF frame. Opaque colours are counted
// first; if they fit the table, each gets its own entry, otherwise a splitting quantiser refined
// by k-means builds the table and pixels are matched through a cache over a 6-bit grid. Alpha is
// reduced to a yes or no at this threshold, and the same test must be used in every pass, since
// counting, indexing and the transparent fill rely on agreeing about which pixels are opaque.
constexpr std::uint8_t opaqueFloor = 128;
// Past this many distinct colours the histogram is built on a 6-bit grid, which bounds the quantiser's input.
constexpr std::size_t exactHistogramLimit = 65536;
constexpr int kMeansRounds = 2;

// Red sits in the low byte, so the casts that unpack a key take red first, then green shifted by 8
// and blue by 16.
std::uint32_t rgbKey(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
}

struct Histogram {
    std::unordered_map<std::uint32_t, std::uint32_t> counts;
    bool coarse = false;
};

Histogram histogram(const std::vector<std::uint8_t>& rgba, std::size_t pixels, bool coarse) {
    Histogram h;
    h.coarse = coarse;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = rgba.data() + i * 4;
        if (p[3] < opaqueFloor) continue;
        std::uint32_t key = rgbKey(p);
        // Drops the low two bits of each channel and puts in the middle of the cell: 55 becomes
        // 54, as do 52 to 54.
        if (coarse) key = (key & 0xFCFCFCu) | 0x020202u;
        ++h.counts[key];
        // Starts over on the grid instead of converting the counts so far. The second run has
        // coarse set, so it cannot restart again.
        if (!coarse && h.counts.size() > exactHistogramLimit) return histogram(rgba, pixels, true);
    }
    return h;
}

std::vector<std::array<std::uint8_t, 3>> quantisedTable(const pngcore::WeightedColorSpace& space,
                                                        const Histogram& h, std::size_t size) {
    std::vector<pngcore::CountedColour> counted;
    counted.reserve(h.counts.size());
    for (const auto& [key, count] : h.counts)
        counted.push_back({space.toVector(std::uint8_t(key), std::uint8_t(key >> 8), std::uint8_t(key >> 16), 255),
                           double(count)});
    pngcore::SplittingQuantizer quantizer(counted);
    // Stops early when no further split is possible, so the table may have fewer entries than
    // asked for.
    while (quantizer.size() < size && quantizer.split()) {
    }
    auto vectors = quantizer.palette();
    for (int round = 0; round < kMeansRounds; ++round) pngcore::kMeansStep(vectors, counted);
    std::vector<std::array<std::uint8_t, 3>> table;
    table.reserve(vectors.size());
    for (const auto& v : vectors) {
        const auto c = space.toColour(v);
        table.push_back({c[0], c[1], c[2]});
    }
    return table;
}

}  // namespace

IndexedFrame indexFrame(const std::vector<std::uint8_t>& rgba, std::size_t pixels) {
    IndexedFrame out;
    out.indices.resize(pixels);
    bool anyTransparent = false;
    for (std::size_t i = 0; i < pixels && !anyTransparent; ++i) anyTransparent = rgba[i * 4 + 3] < opaqueFloor;
    // One slot is held back for the transparent entry appended at the end, which keeps its index
    // within a byte.
    const std::size_t room = anyTransparent ? 255 : 256;
    const Histogram h = histogram(rgba, pixels, false);

    std::unordered_map<std::uint32_t, std::uint8_t> exact;
    if (!h.coarse && h.counts.size() <= room) {
        for (const auto& [key, count] : h.counts) {
            exact.emplace(key, std::uint8_t(out.palette.size() / 3));
            out.palette.insert(out.palette.end(), {std::uint8_t(key), std::uint8_t(key >> 8), std::uint8_t(key >> 16)});
        }
        // at() finds every key, because the histogram counted these same opaque pixels under their
        // exact colours.
        for (std::size_t i = 0; i < pixels; ++i)
            if (rgba[i * 4 + 3] >= opaqueFloor) out.indices[i] = exact.at(rgbKey(rgba.data() + i * 4));
    } else {
        const pngcore::WeightedColorSpace space;
        const auto table = quantisedTable(space, h, room);
        std::vector<pngcore::ColourVector> vectors;
        for (const auto& c : table) {
            // Distances are measured to the table colours after rounding to bytes, which are the
            // ones the file stores.
            vectors.push_back(space.toVector(c[0], c[1], c[2], 255));
            out.palette.insert(out.palette.end(), c.begin(), c.end());
        }
        // Nearest entries are looked up once per cell of a 6-bit grid.
        std::vector<std::int16_t> cache(std::size_t(1) << 18, -1);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = rgba.data() + i * 4;
            if (p[3] < opaqueFloor) continue;
            // Six bits per channel form the cell number: (200, 100, 50) gives 50, 25 and 12, so
            // cell 206412. An entry of -1 marks a cell not looked up yet.
            const std::size_t cell = std::size_t(p[0] >> 2) << 12 | std::size_t(p[1] >> 2) << 6 | std::size_t(p[2] >> 2);
            if (cache[cell] < 0) {
                // The cell's centre is matched rather than the pixel, so the result does not
                // depend on which pixel reaches the cell first.
                const auto centre = space.toVector(std::uint8_t((p[0] & 0xFC) | 2), std::uint8_t((p[1] & 0xFC) | 2),
                                                   std::uint8_t((p[2] & 0xFC) | 2), 255);
                cache[cell] = std::int16_t(pngcore::nearestIndex(vectors, centre));
            }
            out.indices[i] = std::uint8_t(cache[cell]);
        }
    }
    // A frame with no opaque pixel has counted no colours; it gets one black entry, and the
    // transparent index then becomes 1.
    if (out.palette.empty()) out.palette = {0, 0, 0};
    if (anyTransparent) {
        const auto index = std::uint8_t(out.palette.size() / 3);
        out.palette.insert(out.palette.end(), {0, 0, 0});
        out.transparent = index;
        // Transparent pixels were skipped above and still hold index 0, which is a real colour, so
        // they are redirected here.
        for (std::size_t i = 0; i < pixels; ++i)
            if (rgba[i * 4 + 3] < opaqueFloor) out.indices[i] = index;
    }
    return out;
}

}  // namespace mirelo::gifwrite
