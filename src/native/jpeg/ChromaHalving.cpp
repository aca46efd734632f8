// The 2x2 chroma means and their refinement against the decoders' triangle upscaling.
#include "ChromaHalving.h"

#include <algorithm>

#include "BlockRows.h"

namespace mirelo::native::jpeg {
namespace {

struct Chroma {
    float cb, cr;
};

Chroma chromaOf(const std::uint8_t* p) {
    const float red = p[0], green = p[1], blue = p[2];
    return {-0.168736f * red - 0.331264f * green + 0.5f * blue, 0.5f * red - 0.418688f * green - 0.081312f * blue};
}

// The picture's extent at half resolution, the part a decoder scales up.
struct HalfExtent {
    std::size_t wide, high;
};

// The mean, over a sample's full-resolution pixels inside the picture, of the triangle upscaling, along
// one axis: 3/4 the sample and 1/8 each neighbour, or 3/4 and 1/4 the one before when an odd picture
// side leaves the last sample a single pixel. Edges repeat.
void meanOfUpscaled(const float* in, std::size_t count, bool lastIsSingle, float* out) {
    if (count == 1) {
        out[0] = in[0];
        return;
    }
    out[0] = 0.875f * in[0] + 0.125f * in[1];
    for (std::size_t i = 1; i + 1 < count; ++i) out[i] = 0.75f * in[i] + 0.125f * (in[i - 1] + in[i + 1]);
    const std::size_t last = count - 1;
    out[last] = lastIsSingle ? 0.75f * in[last] + 0.25f * in[last - 1] : 0.875f * in[last] + 0.125f * in[last - 1];
}

// Copies the last picture column and row into the padding of a half plane.
void repeatEdges(std::vector<float>& plane, std::size_t halfWidth, std::size_t halfHeight, HalfExtent picture) {
    for (std::size_t y = 0; y < picture.high; ++y) {
        float* row = plane.data() + halfWidth * y;
        std::fill(row + picture.wide, row + halfWidth, row[picture.wide - 1]);
    }
    for (std::size_t y = picture.high; y < halfHeight; ++y)
        std::copy_n(plane.data() + halfWidth * (picture.high - 1), halfWidth, plane.data() + halfWidth * y);
}

}  // namespace

HalfChroma halveChroma(const RgbxImage& image, const FrameLayout& layout, int refinements, float gain, int threads) {
    const std::size_t width = layout.width, height = layout.height;
    const std::size_t paddedWidth = std::size_t{layout.mcuColumns()} * 16;
    const std::size_t halfWidth = paddedWidth / 2, halfHeight = std::size_t{layout.mcuRows()} * 8;
    const HalfExtent picture{(width + 1) / 2, (height + 1) / 2};
    HalfChroma half;
    half.halfWidth = halfWidth;
    for (auto& plane : half.planes) plane.assign(halfWidth * halfHeight, 0.0f);
    const auto rows = static_cast<std::uint32_t>(picture.high);
    const int workers = std::min(threads, static_cast<int>(std::max<std::uint32_t>(1, rows / 2)));

    // 2x2 means; a pixel beyond the picture repeats its last column and row, as the MCU padding does.
    forEachRow(rows, workers, [&](std::uint32_t j, int) {
        const std::uint8_t* top = image.pixels + image.stride * std::min<std::size_t>(2 * j, height - 1);
        const std::uint8_t* bottom = image.pixels + image.stride * std::min<std::size_t>(2 * j + 1, height - 1);
        for (std::size_t i = 0; i < picture.wide; ++i) {
            const std::size_t left = 4 * (2 * i), right = 4 * std::min(2 * i + 1, width - 1);
            const Chroma a = chromaOf(top + left), b = chromaOf(top + right), c = chromaOf(bottom + left),
                         d = chromaOf(bottom + right);
            half.planes[0][halfWidth * j + i] = 0.25f * (a.cb + b.cb + c.cb + d.cb);
            half.planes[1][halfWidth * j + i] = 0.25f * (a.cr + b.cr + c.cr + d.cr);
        }
    });

    // Each pixel's chroma is its sample's share of the upscaling, so a sample's 2x2 pixels upscale to
    // K s, K the separable filter of meanOfUpscaled, while their own mean is the plain mean m: each
    // refinement is s += gain * (m - K s), which needs no second look at the pixels.
    if (refinements > 0) {
        const std::array<std::vector<float>, 2> means = half.planes;
        std::vector<float> across(halfWidth * picture.high);
        const bool singleColumn = width % 2 == 1, singleRow = height % 2 == 1;
        for (int pass = 0; pass < refinements; ++pass)
            for (int c = 0; c < 2; ++c) {
                std::vector<float>& plane = half.planes[c];
                forEachRow(rows, workers, [&](std::uint32_t j, int) {
                    meanOfUpscaled(plane.data() + halfWidth * j, picture.wide, singleColumn,
                                   across.data() + halfWidth * j);
                });
                // Then down the columns of the rows filtered across; each row task writes only its own row.
                forEachRow(rows, workers, [&](std::uint32_t j, int) {
                    const std::size_t up = j == 0 ? 0 : j - 1, down = std::min<std::size_t>(j + 1, picture.high - 1);
                    float wUp = 0.125f, wSelf = 0.75f, wDown = 0.125f;
                    if (picture.high == 1) {
                        wUp = wDown = 0;
                        wSelf = 1;
                    } else if (j == 0) {
                        wSelf = 0.875f;
                        wUp = 0;
                    } else if (j + 1 == picture.high) {
                        wSelf = singleRow ? 0.75f : 0.875f;
                        wUp = singleRow ? 0.25f : 0.125f;
                        wDown = 0;
                    }
                    const float* a = across.data() + halfWidth * up;
                    const float* b = across.data() + halfWidth * j;
                    const float* d = across.data() + halfWidth * down;
                    const float* m = means[c].data() + halfWidth * j;
                    float* row = plane.data() + halfWidth * j;
                    for (std::size_t i = 0; i < picture.wide; ++i)
                        row[i] += gain * (m[i] - (wUp * a[i] + wSelf * b[i] + wDown * d[i]));
                });
            }
    }
    for (auto& plane : half.planes) repeatEdges(plane, halfWidth, halfHeight, picture);
    return half;
}

}  // namespace mirelo::native::jpeg
