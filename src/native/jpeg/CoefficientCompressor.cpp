// The passes of one encode: transform, masking, rounding for first statistics, trellis, and the write.
#include "CoefficientCompressor.h"

#if !defined(MIRELO_JPEG_JPEGLI)

#include <algorithm>
#include <cmath>

#include "BlockRows.h"
#include "BlockTransform.h"
#include "CoefficientWriter.h"
#include "Masking.h"
#include "ScanScripts.h"
#include "Trellis.h"

namespace mirelo::native::jpeg {
namespace {

// Turns RGBX pixels into quantised DCT blocks and passes them on to be written as a JPEG. The
// layout and the two scaled tables come first; the transform then yields the coefficient planes
// and, through a callback, the symbol counts of plain rounding. Masking factors are taken from
// those planes, and each trellis pass prices its choices with the counts left by the stage before
// it. Work is split by block row, every row writing only its own counts and blocks, so the order
// in which threads finish does not matter.
BlockQuantiser quantiserFor(const QuantTable& table, const EncoderTuning& tuning) {
    BlockQuantiser q;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            const int n = v * 8 + u;
            q.steps[n] = static_cast<float>(table[n]) * coefficientScale;
            q.inverseSteps[n] = 1.0f / q.steps[n];
            const float distance = std::sqrt(static_cast<float>(u * u + v * v) / 98.0f);
            // The distance is 0 at DC and 1 at (7, 7), where u * u + v * v reaches 98. With a
            // lowFrequencyWeight of 0.2875 the weight is 1.2875 at DC, about 1.084 at (7, 0) and 1
            // at (7, 7).
            q.weights[n] = 1.0f + tuning.lowFrequencyWeight * (1.0f - distance);
        }
    return q;
}

// A block row of one component: the unit the quantising passes split over threads.
struct RowRef {
    int component;
    std::uint32_t row;
};

// Lists all luma rows, then all Cb rows, then all Cr rows. rowOffsets computes positions in this
// list without searching it, so the two must change together.
std::vector<RowRef> allRows(const FrameLayout& layout) {
    std::vector<RowRef> rows;
    for (int c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < layout.components[c].blocksHigh; ++r) rows.push_back({c, r});
    return rows;
}

// Per-table totals (luma, chroma) of per-row counts, summed in row order so they never depend on threads.
std::array<AcSymbolCounts, 2> totalsOf(const std::vector<AcSymbolCounts>& perRow, const std::vector<RowRef>& rows) {
    std::array<AcSymbolCounts, 2> totals;
    for (std::size_t i = 0; i < rows.size(); ++i) totals[rows[i].component == 0 ? 0 : 1].add(perRow[i]);
    return totals;
}

// A block index, not a coefficient index: callers multiply by blockSize to reach the values.
// Widening the first factor keeps the product out of 32-bit arithmetic.
std::size_t firstBlockOf(const FrameLayout& layout, RowRef r) {
    return std::size_t{layout.components[r.component].blocksWide} * r.row;
}

// Symbol counts of the quantised image.
std::array<AcSymbolCounts, 2> countSymbols(const QuantisedImage& image, const std::vector<RowRef>& rows, int threads) {
    std::vector<AcSymbolCounts> perRow(rows.size());
    forEachRow(static_cast<std::uint32_t>(rows.size()), threads, [&](std::uint32_t i, int) {
        const RowRef r = rows[i];
        const std::int16_t* block = image.blocks[r.component].data() + firstBlockOf(image.layout, r) * blockSize;
        for (std::size_t x = 0; x < image.layout.components[r.component].blocksWide; ++x)
            perRow[i].addBlock(block + x * blockSize);
    });
    return totalsOf(perRow, rows);
}

// Index in allRows' order of each component's first block row.
std::array<std::size_t, 3> rowOffsets(const FrameLayout& layout) {
    // A 32x32 picture at 4:2:0 has 4 luma and 2 + 2 chroma block rows, which gives {0, 4, 6}.
    return {0, layout.components[0].blocksHigh, std::size_t{layout.components[0].blocksHigh} + layout.components[1].blocksHigh};
}

QuantisedImage quantise(const CompressRequest& request, const EncoderTuning& tuning) {
    QuantisedImage image;
    const bool fullChroma = request.quality >= tuning.fullChromaFrom;
    image.layout = frameLayout(request.width, request.height, !fullChroma);
    const int threads = workerCount(image.layout.mcuRows(), request.threads);
    const auto chromaFactor = static_cast<float>(levelValue(tuning.chromaScale, request.quality));
    // At quality 80 the default tuning takes 40 percent of the base table times 1.15, so luma's
    // first entry 12 becomes 5.52, rounded to 6. Chroma takes the further factor 0.85: its first
    // entry 19 becomes about 7.43, rounded to 7.
    image.tables = {scaledTable(tuning.luma, request.quality, tuning),
                    scaledTable(tuning.chroma, request.quality, tuning, chromaFactor)};
    const std::array<BlockQuantiser, 2> quantisers = {quantiserFor(image.tables[0], tuning),
                                                      quantiserFor(image.tables[1], tuning)};
    const std::vector<RowRef> rows = allRows(image.layout);
    // The trellis's first rates: the symbols of the plainly rounded coefficients, counted per block row
    // right after its transform (each block rounded into scratch, nothing stored).
    std::vector<AcSymbolCounts> roundedCounts(rows.size());
    const auto offsets = rowOffsets(image.layout);
    const auto countRow = [&](int c, std::uint32_t row, const std::int16_t* coefficients) {
        // The slot is picked by component and row, not by order of arrival, so calls for different
        // rows share no counter and the totals can later be summed in allRows' order.
        AcSymbolCounts& counts = roundedCounts[offsets[static_cast<std::size_t>(c)] + row];
        std::int16_t rounded[blockSize];
        for (std::uint32_t x = 0; x < image.layout.components[c].blocksWide; ++x) {
            roundBlock(coefficients + std::size_t{x} * blockSize, quantisers[c == 0 ? 0 : 1], rounded);
            counts.addBlock(rounded);
        }
    };
    const CoefficientPlanes planes = transformBlocks({request.pixels, request.stride}, image.layout, threads, countRow,
                                                     {tuning.chromaRefinements, tuning.chromaRefinementGain});
    // One factor per block, under the same block index as the planes; the trellis below relies on
    // that match.
    const auto masking = maskingFactors(planes, image.layout, tuning);
    for (int c = 0; c < 3; ++c) image.blocks[c].resize(planes.blocks[c].size());

    const auto rowCount = static_cast<std::uint32_t>(rows.size());
    // The passes below split by component block row rather than by MCU row, so the worker count is
    // worked out again.
    const int rowThreads = workerCount(rowCount, request.threads);
    for (int pass = 0; pass < tuning.trellisPasses; ++pass) {
        // Before the first pass the image holds only the zeros of the resize, so its counts must
        // come from the rounded coefficients; later passes count what the previous one stored.
        const auto counts = pass == 0 ? totalsOf(roundedCounts, rows) : countSymbols(image, rows, rowThreads);
        const std::array<AcCosts, 2> costs = {acCostsFrom(counts[0]), acCostsFrom(counts[1])};
        forEachRow(rowCount, rowThreads, [&](std::uint32_t i, int) {
            const RowRef r = rows[i];
            const int table = r.component == 0 ? 0 : 1;
            // With the default tuning this is 0.15 for both tables, and the block's masking
            // factor, held between 0.6 and 2.5, moves it between 0.09 and 0.375.
            const float lambda = tuning.lambda * (table == 0 ? 1.0f : tuning.chromaLambda);
            const std::size_t first = firstBlockOf(image.layout, r);
            const std::size_t last = first + image.layout.components[r.component].blocksWide;
            for (std::size_t b = first; b < last; ++b)
                trellisBlock(planes.blocks[r.component].data() + b * blockSize, quantisers[table], costs[table],
                             lambda * masking[r.component][b], image.blocks[r.component].data() + b * blockSize);
        });
    }
    if (tuning.trellisPasses == 0)  // plain rounding, for comparisons in the tuning bench
        forEachRow(rowCount, rowThreads, [&](std::uint32_t i, int) {
            const RowRef r = rows[i];
            const std::size_t first = firstBlockOf(image.layout, r);
            const std::size_t last = first + image.layout.components[r.component].blocksWide;
            for (std::size_t b = first; b < last; ++b)
                roundBlock(planes.blocks[r.component].data() + b * blockSize, quantisers[r.component == 0 ? 0 : 1],
                           image.blocks[r.component].data() + b * blockSize);
        });
    return image;
}

}  // namespace

// The quantised image stays alive for the whole write. An empty script selects baseline, and the
// result is false when the library reports an error.
bool compressCoefficients(const CompressRequest& request, const EncoderTuning& tuning, std::vector<std::uint8_t>& stream) {
    const QuantisedImage image = quantise(request, tuning);
    return writeCoefficients(image, request.progressive ? progressiveScript() : std::span<const jpeg_scan_info>{},
                             request.icc, stream);
}

}  // namespace mirelo::native::jpeg

#endif
