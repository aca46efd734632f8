// The 2x2 chroma means of one MCU row and their refinement against the decoders' triangle upscaling.
#include "ChromaHalving.h"

#include <algorithm>

namespace mirelo::native::jpeg {
namespace {

struct Chroma {
    float cb, cr;
};

Chroma chromaOf(const std::uint8_t* p) {
    const float red = p[0], green = p[1], blue = p[2];
    return {-0.168736f * red - 0.331264f * green + 0.5f * blue, 0.5f * red - 0.418688f * green - 0.081312f * blue};
}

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

// The same down a column, for half row j of a picture `high` half rows high: weights of rows j - 1, j, j + 1.
std::array<float, 3> verticalWeights(std::size_t j, std::size_t high, bool lastIsSingle) {
    if (high == 1) return {0, 1, 0};
    if (j == 0) return {0, 0.875f, 0.125f};
    if (j + 1 == high)
        return lastIsSingle ? std::array<float, 3>{0.25f, 0.75f, 0} : std::array<float, 3>{0.125f, 0.875f, 0};
    return {0.125f, 0.75f, 0.125f};
}

}  // namespace

void halveChromaRow(const RgbxImage& image, const FrameLayout& layout, std::uint32_t mcuRow,
                    const ChromaHalving& settings, HalvingScratch& scratch, const std::array<float*, 2>& out) {
    const std::size_t width = layout.width, height = layout.height;
    const std::size_t halfWidth = std::size_t{layout.mcuColumns()} * 8;
    const std::size_t wide = (width + 1) / 2, high = (height + 1) / 2;  // the picture's own half samples
    const auto reach = static_cast<std::size_t>(std::max(settings.refinements, 0));
    const std::size_t top = std::size_t{mcuRow} * 8;
    const std::size_t first = top > reach ? top - reach : 0, end = std::min(top + 8 + reach, high);
    const std::size_t rows = end - first;
    for (int c = 0; c < 2; ++c)
        for (auto* plane : {&scratch.means[c], &scratch.current[c], &scratch.next[c], &scratch.across[c]})
            plane->resize(wide * rows);

    // 2x2 means; a pixel beyond the picture repeats its last column and row, as the MCU padding does.
    for (std::size_t j = first; j < end; ++j) {
        const std::uint8_t* upper = image.pixels + image.stride * std::min(2 * j, height - 1);
        const std::uint8_t* lower = image.pixels + image.stride * std::min(2 * j + 1, height - 1);
        float* cb = scratch.means[0].data() + wide * (j - first);
        float* cr = scratch.means[1].data() + wide * (j - first);
        for (std::size_t i = 0; i < wide; ++i) {
            const std::size_t left = 4 * (2 * i), right = 4 * std::min(2 * i + 1, width - 1);
            const Chroma a = chromaOf(upper + left), b = chromaOf(upper + right), d = chromaOf(lower + left),
                         e = chromaOf(lower + right);
            cb[i] = 0.25f * (a.cb + b.cb + d.cb + e.cb);
            cr[i] = 0.25f * (a.cr + b.cr + d.cr + e.cr);
        }
    }

    // Each pixel's chroma is its sample's share of the upscaling, so a sample's 2x2 pixels upscale to
    // K s on average, K the separable filter of meanOfUpscaled, while their own mean is m: each
    // refinement is s += gain * (m - K s), which needs no second look at the pixels. Pass p is exact
    // on the rows at least p away from the ends of those read, or at the picture's own edge.
    const bool singleColumn = width % 2 == 1, singleRow = height % 2 == 1;
    for (int c = 0; c < 2; ++c) {
        std::copy(scratch.means[c].begin(), scratch.means[c].end(), scratch.current[c].begin());
        for (std::size_t pass = 1; pass <= reach; ++pass) {
            const std::size_t from = first == 0 ? 0 : first + pass, to = end == high ? end : end - pass;
            const std::size_t readFrom = first == 0 ? 0 : first + pass - 1, readTo = end == high ? end : end - pass + 1;
            for (std::size_t j = readFrom; j < readTo; ++j)
                meanOfUpscaled(scratch.current[c].data() + wide * (j - first), wide, singleColumn,
                               scratch.across[c].data() + wide * (j - first));
            for (std::size_t j = from; j < to; ++j) {
                const auto w = verticalWeights(j, high, singleRow);
                const std::size_t up = j == 0 ? 0 : j - 1, down = std::min(j + 1, high - 1);
                const float* a = scratch.across[c].data() + wide * (up - first);
                const float* b = scratch.across[c].data() + wide * (j - first);
                const float* d = scratch.across[c].data() + wide * (down - first);
                const float* m = scratch.means[c].data() + wide * (j - first);
                const float* s = scratch.current[c].data() + wide * (j - first);
                float* refined = scratch.next[c].data() + wide * (j - first);
                for (std::size_t i = 0; i < wide; ++i)
                    refined[i] = s[i] + settings.gain * (m[i] - (w[0] * a[i] + w[1] * b[i] + w[2] * d[i]));
            }
            for (std::size_t j = from; j < to; ++j)
                std::copy_n(scratch.next[c].data() + wide * (j - first), wide,
                            scratch.current[c].data() + wide * (j - first));
        }
        // The MCU row's own 8 rows, the padding repeating the picture's last column and row.
        for (std::size_t r = 0; r < 8; ++r) {
            const std::size_t j = std::min(top + r, high - 1);
            float* row = out[c] + halfWidth * r;
            std::copy_n(scratch.current[c].data() + wide * (j - first), wide, row);
            std::fill(row + wide, row + halfWidth, row[wide - 1]);
        }
    }
}

}  // namespace mirelo::native::jpeg
