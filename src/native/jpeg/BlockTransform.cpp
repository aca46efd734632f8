// One MCU row at a time: YCbCr samples of the padded rows, then an 8x8 orthonormal DCT per block.
#include "BlockTransform.h"

#include <algorithm>
#include <cmath>

#include "BlockRows.h"

namespace mirelo::native::jpeg {
namespace {

struct DctBasis {
    float c[8][8];  // c[u][x] = a(u) cos((2x + 1) u pi / 16)
    DctBasis() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c[u][x] = static_cast<float>((u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * M_PI / 16));
    }
};

// Separable forward DCT of the 8x8 samples at `origin`, rows `stride` floats apart, into fixed point.
void forwardDct(const DctBasis& basis, const float* origin, std::size_t stride, std::int16_t* out) {
    float rows[8][8];
    for (int y = 0; y < 8; ++y) {
        const float* s = origin + stride * y;
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int x = 0; x < 8; ++x) sum += basis.c[u][x] * s[x];
            rows[y][u] = sum;
        }
    }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int y = 0; y < 8; ++y) sum += basis.c[v][y] * rows[y][u];
            out[v * 8 + u] = static_cast<std::int16_t>(std::lrint(sum * coefficientScale));
        }
}

// Level-shifted YCbCr of rows [top, top + side) over `paddedWidth` columns, edges repeated.
void convertRows(const RgbxImage& image, const FrameLayout& layout, std::uint32_t top, int side,
                 std::size_t paddedWidth, std::array<std::vector<float>, 3>& planes) {
    for (int r = 0; r < side; ++r) {
        const std::uint32_t y = std::min(top + r, layout.height - 1);
        const std::uint8_t* row = image.pixels + image.stride * y;
        float* yp = planes[0].data() + paddedWidth * r;
        float* cb = planes[1].data() + paddedWidth * r;
        float* cr = planes[2].data() + paddedWidth * r;
        for (std::size_t x = 0; x < paddedWidth; ++x) {
            const std::uint8_t* p = row + 4 * std::min<std::size_t>(x, layout.width - 1);
            const float red = p[0], green = p[1], blue = p[2];
            yp[x] = 0.299f * red + 0.587f * green + 0.114f * blue - 128.0f;
            cb[x] = -0.168736f * red - 0.331264f * green + 0.5f * blue;
            cr[x] = 0.5f * red - 0.418688f * green - 0.081312f * blue;
        }
    }
}

// Averages each 2x2 square of a 16-row strip into an 8-row strip of half the width, in place.
void halve(std::vector<float>& plane, std::size_t paddedWidth) {
    const std::size_t half = paddedWidth / 2;
    for (int r = 0; r < 8; ++r) {
        const float* a = plane.data() + paddedWidth * (2 * r);
        const float* b = a + paddedWidth;
        float* out = plane.data() + half * r;
        for (std::size_t x = 0; x < half; ++x) out[x] = 0.25f * (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]);
    }
}

}  // namespace

CoefficientPlanes transformBlocks(const RgbxImage& image, const FrameLayout& layout, int threads) {
    CoefficientPlanes planes;
    for (int c = 0; c < 3; ++c) {
        const ComponentLayout& component = layout.components[c];
        planes.blocks[c].resize(std::size_t{component.blocksWide} * component.blocksHigh * blockSize);
    }
    const DctBasis basis;
    const int side = layout.mcuSide();
    const std::size_t paddedWidth = std::size_t{layout.mcuColumns()} * side;
    const std::uint32_t rows = layout.mcuRows();
    // Scratch strips per row task; small (three rows of 16 lines) and allocated before any thread runs.
    std::vector<std::array<std::vector<float>, 3>> scratch(static_cast<std::size_t>(threads));
    for (auto& strips : scratch)
        for (auto& strip : strips) strip.resize(paddedWidth * side);

    forEachRow(rows, threads, [&](std::uint32_t mcuRow, int worker) {
        auto& strips = scratch[static_cast<std::size_t>(worker)];
        convertRows(image, layout, mcuRow * side, side, paddedWidth, strips);
        for (int c = 0; c < 3; ++c) {
            const ComponentLayout& component = layout.components[c];
            std::vector<float>& strip = strips[c];
            std::size_t stripWidth = paddedWidth;
            if (layout.subsampled && c > 0) {
                halve(strip, paddedWidth);
                stripWidth = paddedWidth / 2;
            }
            for (int r = 0; r < component.vertical; ++r) {
                const std::uint32_t blockRow = mcuRow * component.vertical + r;
                if (blockRow >= component.blocksHigh) break;
                std::int16_t* out = planes.blocks[c].data() + std::size_t{blockRow} * component.blocksWide * blockSize;
                for (std::uint32_t bx = 0; bx < component.blocksWide; ++bx)
                    forwardDct(basis, strip.data() + stripWidth * 8 * r + 8 * bx, stripWidth, out + bx * blockSize);
            }
        }
    });
    return planes;
}

}  // namespace mirelo::native::jpeg
