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

// High qualities keep full chroma resolution, as libjpeg is asked to in the other path.
constexpr int fullChromaQuality = 85;
// Each script's session holds a full copy of the coefficients (6 bytes a pixel at 4:4:4); above this
// many pixels the scripts run one after another so that the copies do not pile up.
constexpr std::uint64_t sideBySideScriptPixels = std::uint64_t{8} << 20;

BlockQuantiser quantiserFor(const QuantTable& table, const EncoderTuning& tuning) {
    BlockQuantiser q;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            const int n = v * 8 + u;
            q.steps[n] = static_cast<float>(table[n]) * coefficientScale;
            q.inverseSteps[n] = 1.0f / q.steps[n];
            const float distance = std::sqrt(static_cast<float>(u * u + v * v) / 98.0f);
            q.weights[n] = 1.0f + tuning.lowFrequencyWeight * (1.0f - distance);
        }
    return q;
}

// A block row of one component: the unit the quantising passes split over threads.
struct RowRef {
    int component;
    std::uint32_t row;
};

std::vector<RowRef> allRows(const FrameLayout& layout) {
    std::vector<RowRef> rows;
    for (int c = 0; c < 3; ++c)
        for (std::uint32_t r = 0; r < layout.components[c].blocksHigh; ++r) rows.push_back({c, r});
    return rows;
}

// Symbol counts per table (luma, chroma), summed in row order so the totals never depend on threads.
std::array<AcSymbolCounts, 2> countSymbols(const QuantisedImage& image, const std::vector<RowRef>& rows, int threads) {
    std::vector<AcSymbolCounts> perRow(rows.size());
    forEachRow(static_cast<std::uint32_t>(rows.size()), threads, [&](std::uint32_t i, int) {
        const RowRef r = rows[i];
        const std::size_t wide = image.layout.components[r.component].blocksWide;
        const std::int16_t* block = image.blocks[r.component].data() + wide * r.row * blockSize;
        for (std::size_t x = 0; x < wide; ++x) perRow[i].addBlock(block + x * blockSize);
    });
    std::array<AcSymbolCounts, 2> totals;
    for (std::size_t i = 0; i < rows.size(); ++i) totals[rows[i].component == 0 ? 0 : 1].add(perRow[i]);
    return totals;
}

QuantisedImage quantise(const CompressRequest& request, const EncoderTuning& tuning, int& threads) {
    QuantisedImage image;
    image.layout = frameLayout(request.width, request.height, request.quality < fullChromaQuality);
    threads = workerCount(image.layout.mcuRows(), request.threads);
    const CoefficientPlanes planes = transformBlocks({request.pixels, request.stride}, image.layout, threads);
    const auto masking = maskingFactors(planes, image.layout, tuning);
    image.tables = {scaledTable(tuning.luma, request.quality, tuning), scaledTable(tuning.chroma, request.quality, tuning)};
    const std::array<BlockQuantiser, 2> quantisers = {quantiserFor(image.tables[0], tuning),
                                                      quantiserFor(image.tables[1], tuning)};
    for (int c = 0; c < 3; ++c) image.blocks[c].resize(planes.blocks[c].size());

    const std::vector<RowRef> rows = allRows(image.layout);
    const auto rowCount = static_cast<std::uint32_t>(rows.size());
    const int rowThreads = workerCount(rowCount, request.threads);
    forEachRow(rowCount, rowThreads, [&](std::uint32_t i, int) {
        const RowRef r = rows[i];
        const std::size_t first = std::size_t{image.layout.components[r.component].blocksWide} * r.row;
        const std::size_t last = first + image.layout.components[r.component].blocksWide;
        for (std::size_t b = first; b < last; ++b)
            roundBlock(planes.blocks[r.component].data() + b * blockSize, quantisers[r.component == 0 ? 0 : 1],
                       image.blocks[r.component].data() + b * blockSize);
    });
    for (int pass = 0; pass < tuning.trellisPasses; ++pass) {
        const auto counts = countSymbols(image, rows, rowThreads);
        const std::array<AcCosts, 2> costs = {acCostsFrom(counts[0]), acCostsFrom(counts[1])};
        forEachRow(rowCount, rowThreads, [&](std::uint32_t i, int) {
            const RowRef r = rows[i];
            const int table = r.component == 0 ? 0 : 1;
            const float lambda = tuning.lambda * (table == 0 ? 1.0f : tuning.chromaLambda);
            const std::size_t first = std::size_t{image.layout.components[r.component].blocksWide} * r.row;
            const std::size_t last = first + image.layout.components[r.component].blocksWide;
            for (std::size_t b = first; b < last; ++b)
                trellisBlock(planes.blocks[r.component].data() + b * blockSize, quantisers[table], costs[table],
                             lambda * masking[r.component][b], image.blocks[r.component].data() + b * blockSize);
        });
    }
    return image;
}

}  // namespace

bool compressCoefficients(const CompressRequest& request, const EncoderTuning& tuning, std::vector<std::uint8_t>& stream) {
    int threads = 1;
    const QuantisedImage image = quantise(request, tuning, threads);
    if (!request.progressive) return writeCoefficients(image, {}, request.icc, stream);
    // Each script is a whole libjpeg session of its own, so they may run side by side; the smallest
    // (the first of equals) is kept, whichever finished first.
    const auto& scripts = progressiveScripts();
    std::vector<std::vector<std::uint8_t>> candidates(scripts.size());
    std::vector<char> written(scripts.size(), 0);
    const std::uint64_t pixels = std::uint64_t{request.width} * request.height;
    const int scriptThreads = pixels <= sideBySideScriptPixels ? std::min<int>(threads, static_cast<int>(scripts.size())) : 1;
    forEachRow(static_cast<std::uint32_t>(scripts.size()), scriptThreads,
               [&](std::uint32_t i, int) {
                   try {
                       written[i] = writeCoefficients(image, scripts[i], request.icc, candidates[i]) ? 1 : 0;
                   } catch (...) {
                       written[i] = 0;  // out of memory: reported as a failed encode below
                   }
               });
    std::size_t best = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!written[i]) return false;
        if (candidates[i].size() < candidates[best].size()) best = i;
    }
    stream.insert(stream.end(), candidates[best].begin(), candidates[best].end());
    return true;
}

}  // namespace mirelo::native::jpeg

#endif
