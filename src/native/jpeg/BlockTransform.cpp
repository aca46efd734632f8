// One MCU row at a time: YCbCr samples of the padded rows, then an 8x8 orthonormal DCT per block.
#include "BlockTransform.h"

#include <algorithm>
#include <cmath>

#include "BlockRows.h"
#include "ChromaHalving.h"

namespace mirelo::native::jpeg {
namespace {

// One 8-point DCT in the Arai-Agui-Nakajima factorisation (5 multiplications, outputs scaled by the
// per-frequency factors that DctScale undoes), run on the eight columns of `d` at once: d[8 * k + x] is
// sample k of column x. Written lane-wise so that the compiler turns each line into vector operations.
inline void aanColumns(float* d) {
    for (int x = 0; x < 8; ++x) {
        const float t0 = d[x] + d[56 + x], t7 = d[x] - d[56 + x];
        const float t1 = d[8 + x] + d[48 + x], t6 = d[8 + x] - d[48 + x];
        const float t2 = d[16 + x] + d[40 + x], t5 = d[16 + x] - d[40 + x];
        const float t3 = d[24 + x] + d[32 + x], t4 = d[24 + x] - d[32 + x];
        const float e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
        d[x] = e10 + e11;
        d[32 + x] = e10 - e11;
        const float z1 = (e12 + e13) * 0.707106781f;
        d[16 + x] = e13 + z1;
        d[48 + x] = e13 - z1;
        const float o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
        const float z5 = (o10 - o12) * 0.382683433f;
        const float z2 = 0.541196100f * o10 + z5;
        const float z4 = 1.306562965f * o12 + z5;
        const float z3 = o11 * 0.707106781f;
        const float z11 = t7 + z3, z13 = t7 - z3;
        d[40 + x] = z13 + z2;
        d[24 + x] = z13 - z2;
        d[8 + x] = z11 + z4;
        d[56 + x] = z11 - z4;
    }
}

void transpose(const float* in, float* out) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out[x * 8 + y] = in[y * 8 + x];
}

// Factor from the two passes' output at (u, v) to the orthonormal coefficient, in fixed point.
struct DctScale {
    float factor[64];
    DctScale() {
        constexpr double aan[8] = {1.0, 1.387039845, 1.306562965, 1.175875602, 1.0, 0.785694958, 0.541196100, 0.275899379};
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) factor[v * 8 + u] = static_cast<float>(coefficientScale / (8.0 * aan[u] * aan[v]));
    }
};

std::int16_t toFixed(float value) { return static_cast<std::int16_t>(value < 0 ? value - 0.5f : value + 0.5f); }

// Separable forward DCT of the 8x8 samples at `origin`, rows `stride` floats apart, into fixed point:
// the columns, a transpose, then the rows as columns, so that t[8 * u + v] holds frequency (u, v).
void forwardDct(const DctScale& scale, const float* origin, std::size_t stride, std::int16_t* out) {
    float block[64];
    float t[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) block[y * 8 + x] = origin[stride * y + x];
    aanColumns(block);
    transpose(block, t);
    aanColumns(t);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) out[v * 8 + u] = toFixed(t[u * 8 + v] * scale.factor[v * 8 + u]);
}

// Level-shifted YCbCr (only Y unless `withChroma`) of rows [top, top + side) over `paddedWidth`
// columns, edges repeated.
void convertRows(const RgbxImage& image, const FrameLayout& layout, std::uint32_t top, int side,
                 std::size_t paddedWidth, bool withChroma, std::array<std::vector<float>, 3>& planes) {
    const std::size_t width = layout.width;
    for (int r = 0; r < side; ++r) {
        const std::uint32_t y = std::min(top + r, layout.height - 1);
        const std::uint8_t* row = image.pixels + image.stride * y;
        float* yp = planes[0].data() + paddedWidth * r;
        float* cb = planes[1].data() + paddedWidth * r;
        float* cr = planes[2].data() + paddedWidth * r;
        if (!withChroma) {
            for (std::size_t x = 0; x < width; ++x)
                yp[x] = 0.299f * row[4 * x] + 0.587f * row[4 * x + 1] + 0.114f * row[4 * x + 2] - 128.0f;
            std::fill(yp + width, yp + paddedWidth, yp[width - 1]);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const float red = row[4 * x], green = row[4 * x + 1], blue = row[4 * x + 2];
            yp[x] = 0.299f * red + 0.587f * green + 0.114f * blue - 128.0f;
            cb[x] = -0.168736f * red - 0.331264f * green + 0.5f * blue;
            cr[x] = 0.5f * red - 0.418688f * green - 0.081312f * blue;
        }
        // The padding columns repeat the last picture column.
        std::fill(yp + width, yp + paddedWidth, yp[width - 1]);
        std::fill(cb + width, cb + paddedWidth, cb[width - 1]);
        std::fill(cr + width, cr + paddedWidth, cr[width - 1]);
    }
}

}  // namespace

CoefficientPlanes transformBlocks(const RgbxImage& image, const FrameLayout& layout, int threads,
                                  const FinishedRow& finished, const ChromaHalving& halving) {
    CoefficientPlanes planes;
    for (int c = 0; c < 3; ++c) {
        const ComponentLayout& component = layout.components[c];
        planes.blocks[c].resize(std::size_t{component.blocksWide} * component.blocksHigh * blockSize);
    }
    const DctScale scale;
    const int side = layout.mcuSide();
    const std::size_t paddedWidth = std::size_t{layout.mcuColumns()} * side;
    const std::uint32_t rows = layout.mcuRows();
    // Scratch strips per row task; small (three rows of 16 lines) and allocated before any thread runs.
    std::vector<std::array<std::vector<float>, 3>> scratch(static_cast<std::size_t>(threads));
    for (auto& strips : scratch)
        for (auto& strip : strips) strip.resize(paddedWidth * side);
    std::vector<HalvingScratch> halvingScratch(layout.subsampled ? static_cast<std::size_t>(threads) : 0);

    forEachRow(rows, threads, [&](std::uint32_t mcuRow, int worker) {
        auto& strips = scratch[static_cast<std::size_t>(worker)];
        convertRows(image, layout, mcuRow * side, side, paddedWidth, !layout.subsampled, strips);
        if (layout.subsampled)
            halveChromaRow(image, layout, mcuRow, halving, halvingScratch[static_cast<std::size_t>(worker)],
                           {strips[1].data(), strips[2].data()});
        for (int c = 0; c < 3; ++c) {
            const ComponentLayout& component = layout.components[c];
            const float* strip = strips[c].data();
            std::size_t stripWidth = paddedWidth;
            if (layout.subsampled && c > 0) stripWidth = paddedWidth / 2;
            for (int r = 0; r < component.vertical; ++r) {
                const std::uint32_t blockRow = mcuRow * component.vertical + r;
                if (blockRow >= component.blocksHigh) break;
                std::int16_t* out = planes.blocks[c].data() + std::size_t{blockRow} * component.blocksWide * blockSize;
                for (std::uint32_t bx = 0; bx < component.blocksWide; ++bx)
                    forwardDct(scale, strip + stripWidth * 8 * r + 8 * bx, stripWidth, out + bx * blockSize);
                if (finished) finished(c, blockRow, out);
            }
        }
    });
    return planes;
}

}  // namespace mirelo::native::jpeg
