// Separable resampling: a horizontal pass into an intermediate of the rows the vertical pass needs, then a
// vertical pass that runs along whole rows (so the compiler can vectorise it). 8-bit in 14-bit fixed point,
// 16-bit in single-precision floats.
#include "mirelo/imaging/Resampler.h"

#include "mirelo/core/Format.h"
#include "resample/FilterWeights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mirelo {
namespace {

using imaging::AxisWeights;

// Scales a premultiplied bitmap into a rectangle on a new canvas. resample validates its input,
// gets weights for both axes and picks resample8 or resample16. Both filter horizontally just the
// span of source rows found by rowsNeeded, store it in tmp counted from rows.lo, and then blend
// those rows vertically. The weights include coverage, so colour and alpha fade together at partly
// covered edges. Uncovered canvas pixels are not written in uncovered rows and come out as zero in
// covered ones.
constexpr int fixedBits = 14;
constexpr std::int32_t fixedOne = 1 << fixedBits;
// One half in fixed point. Sums start from it so that the final right shift rounds to nearest
// instead of down.
constexpr std::int32_t fixedHalf = 1 << (fixedBits - 1);

// Expects fixedHalf to be in the sum already. The limits are needed because the kernel has
// negative lobes, so a sum can fall below 0 or rise above 255.
inline std::uint8_t clamp8(std::int32_t v) {
    v >>= fixedBits;
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Fixed-point taps per output, nudged so each row's sum matches its rounded coverage exactly.
struct FixedAxis {
    std::vector<std::int64_t> first;
    std::vector<std::int32_t> count;
    std::vector<std::int32_t> weights;
    std::vector<std::uint8_t> opaqueAlpha;  // 255 × coverage, the alpha of an opaque source
    std::int64_t stride = 0;
};

// Rounding each weight alone can miss the intended sum: three weights of 1/3 become 5461 each,
// 16383 in total. The missing 1 is added to one of them, giving 16384, so flat areas keep their
// value.
FixedAxis toFixed(const AxisWeights& axis) {
    FixedAxis f;
    f.stride = axis.tapsPerOutput;
    f.first = axis.first;
    f.count.resize(axis.count.size());
    f.weights.assign(axis.weights.size(), 0);
    for (std::int64_t j = 0; j < axis.outputCount; ++j) {
        const auto n = axis.count[static_cast<std::size_t>(j)];
        f.count[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(n);
        // Uncovered outputs have no taps; their weights and opaque alpha stay 0.
        if (n == 0) continue;
        const double* w = axis.weights.data() + j * axis.tapsPerOutput;
        std::int32_t* q = f.weights.data() + j * axis.tapsPerOutput;
        double sum = 0;
        std::int32_t qsum = 0;
        std::int64_t largest = 0;
        for (std::int64_t k = 0; k < n; ++k) {
            sum += w[k];
            q[k] = static_cast<std::int32_t>(std::lround(w[k] * fixedOne));
            qsum += q[k];
            // Picks the tap by magnitude, since the correction changes the largest weight least in
            // proportion.
            if (std::abs(w[k]) > std::abs(w[largest])) largest = k;
        }
        q[largest] += static_cast<std::int32_t>(std::lround(sum * fixedOne)) - qsum;
    }
    f.opaqueAlpha.assign(static_cast<std::size_t>(axis.outputCount), 0);
    for (std::int64_t j = 0; j < axis.outputCount; ++j) {
        std::int32_t total = 0;
        for (std::int64_t k = 0; k < axis.count[static_cast<std::size_t>(j)]; ++k) total += f.weights[static_cast<std::size_t>(j * f.stride + k)];
        // With coverage 0.75 the total is 12288, and 12288 * 255 plus the half, shifted by 14,
        // gives 191.
        f.opaqueAlpha[static_cast<std::size_t>(j)] = clamp8(total * 255 + fixedHalf);
    }
    return f;
}

// Ringing may push a colour above its alpha; premultiplied samples must not exceed it.
void clampToAlpha8(std::uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const std::uint8_t a = p[3];
        p[0] = std::min(p[0], a), p[1] = std::min(p[1], a), p[2] = std::min(p[2], a);
    }
}

void clampToAlpha16(std::uint16_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const std::uint16_t a = p[3];
        p[0] = std::min(p[0], a), p[1] = std::min(p[1], a), p[2] = std::min(p[2], a);
    }
}

// The default is an empty range, which the resample functions recognise by hi < lo.
struct RowRange {
    std::int64_t lo = 0;
    std::int64_t hi = -1;  // inclusive; empty when hi < lo
};

// Finds the span of source rows touched by any covered output row, so rows that are cropped away
// are not filtered horizontally.
RowRange rowsNeeded(const AxisWeights& y) {
    // lo starts at the maximum so that the first covered row replaces it, and hi at -1 so that it
    // stays negative if there is none.
    RowRange r{std::numeric_limits<std::int64_t>::max(), -1};
    for (std::int64_t j = 0; j < y.outputCount; ++j) {
        if (!y.covered(j)) continue;
        r.lo = std::min(r.lo, y.first[static_cast<std::size_t>(j)]);
        r.hi = std::max(r.hi, y.first[static_cast<std::size_t>(j)] + y.count[static_cast<std::size_t>(j)] - 1);
    }
    // Nothing is covered, so lo is reset from its huge start value and the range becomes the plain
    // empty one, 0 to -1.
    if (r.hi < 0) r.lo = 0;
    return r;
}

// One output pixel of the horizontal pass: four channels summed over n taps.
inline void horizontalTap(const std::uint8_t* p, const std::int32_t* w, std::int32_t n, std::uint8_t* out) {
#if defined(__SSE2__)
    // Two taps per step: the pixels' 16-bit channels interleaved so one multiply-add sums both.
    const __m128i zero = _mm_setzero_si128();
    // Four 32-bit sums, one per channel, each starting at the rounding half.
    __m128i acc = _mm_set1_epi32(fixedHalf);
    std::int32_t k = 0;
    for (; k + 1 < n; k += 2) {
        __m128i two;
        std::int64_t bits;
        // memcpy reads exactly two pixels without requiring alignment.
        std::memcpy(&bits, p + 4 * k, 8);
        two = _mm_cvtsi64_si128(bits);
        const __m128i wide = _mm_unpacklo_epi8(two, zero);
        // Orders the values as r0 r1 g0 g1 b0 b1 a0 a1, so each multiply-add yields one channel's
        // r0 * w0 + r1 * w1.
        const __m128i pairs = _mm_unpacklo_epi16(wide, _mm_srli_si128(wide, 8));
        // Puts w[k] in the low half and w[k + 1] in the high half, each as a signed 16-bit value.
        // The mask stops the sign bits of a negative w[k] from spilling into its neighbour.
        const std::int32_t packed = static_cast<std::int32_t>((static_cast<std::uint32_t>(w[k + 1]) << 16) | (static_cast<std::uint32_t>(w[k]) & 0xFFFF));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, _mm_set1_epi32(packed)));
    }
    // An odd last tap loads only four bytes, so nothing is read past the end of the source row.
    // Zeros take the place of the missing partner.
    if (k < n) {
        std::int32_t bits;
        std::memcpy(&bits, p + 4 * k, 4);
        const __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero);
        const __m128i pairs = _mm_unpacklo_epi16(wide, zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, _mm_set1_epi32(w[k] & 0xFFFF)));
    }
    acc = _mm_srai_epi32(acc, fixedBits);
    // The two saturating packs limit the results to 0 to 255, as clamp8 does in the plain version.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(acc, zero), zero);
    const std::int32_t result = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &result, 4);
#else
    // The same arithmetic without SSE2: rounding half, weighted sum, shift and clamp.
    std::int32_t r = fixedHalf, g = fixedHalf, b = fixedHalf, a = fixedHalf;
    for (std::int32_t k = 0; k < n; ++k, p += 4) {
        const std::int32_t wk = w[k];
        r += p[0] * wk, g += p[1] * wk, b += p[2] * wk, a += p[3] * wk;
    }
    out[0] = clamp8(r), out[1] = clamp8(g), out[2] = clamp8(b), out[3] = clamp8(a);
#endif
}

// One output row of the vertical pass: every value summed over n rows of the intermediate.
inline void verticalRow(const std::uint8_t* const* lines, const std::int32_t* w, std::int32_t n, std::size_t values,
                        std::uint8_t* out) {
    // Shared by both loops. The plain loop at the end continues from wherever the vector loop
    // stopped, or from 0 without SSE2.
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen values at a time, two rows per multiply-add, sums kept in registers across all taps.
    const __m128i zero = _mm_setzero_si128();
    // A row of 5 pixels has 20 values: 16 are done here and 4 by the plain loop.
    for (; i + 16 <= values; i += 16) {
        // Sixteen values need four registers of four 32-bit sums. Keeping them there over all taps
        // avoids writing partial sums to memory.
        __m128i acc0 = _mm_set1_epi32(fixedHalf), acc1 = acc0, acc2 = acc0, acc3 = acc0;
        std::int32_t k = 0;
        for (; k + 1 < n; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k + 1] + i));
            const __m128i weights = _mm_set1_epi32(static_cast<std::int32_t>((static_cast<std::uint32_t>(w[k + 1]) << 16) | (static_cast<std::uint32_t>(w[k]) & 0xFFFF)));
            const __m128i al = _mm_unpacklo_epi8(a, zero), ah = _mm_unpackhi_epi8(a, zero);
            const __m128i bl = _mm_unpacklo_epi8(b, zero), bh = _mm_unpackhi_epi8(b, zero);
            // Interleaving places each value beside the one below it in the next row, so one
            // multiply-add applies both row weights.
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(al, bl), weights));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(al, bl), weights));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(ah, bh), weights));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(ah, bh), weights));
        }
        // With an odd number of rows the last one is paired with zeros.
        if (k < n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[k] + i));
            const __m128i weights = _mm_set1_epi32(w[k] & 0xFFFF);
            const __m128i al = _mm_unpacklo_epi8(a, zero), ah = _mm_unpackhi_epi8(a, zero);
            acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi16(al, zero), weights));
            acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi16(al, zero), weights));
            acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi16(ah, zero), weights));
            acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi16(ah, zero), weights));
        }
        // acc0 to acc3 hold consecutive values, so packing them in this order restores the row's
        // layout, and saturation does the clamping.
        const __m128i lo = _mm_packs_epi32(_mm_srai_epi32(acc0, fixedBits), _mm_srai_epi32(acc1, fixedBits));
        const __m128i hi = _mm_packs_epi32(_mm_srai_epi32(acc2, fixedBits), _mm_srai_epi32(acc3, fixedBits));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < values; ++i) {
        std::int32_t sum = fixedHalf;
        for (std::int32_t k = 0; k < n; ++k) sum += lines[k][i] * w[k];
        out[i] = clamp8(sum);
    }
}

// With opaqueSource the fourth byte is ignored and read as 255 (RGBX sources).
template <bool opaqueSource>
void resample8(const Bitmap& src, Bitmap& out, const AxisWeights& xAxis, const AxisWeights& yAxis) {
    const FixedAxis fx = toFixed(xAxis);
    const FixedAxis fy = toFixed(yAxis);
    const RowRange rows = rowsNeeded(yAxis);
    // No output row is covered, so the canvas is left as it was created.
    if (rows.hi < rows.lo) return;
    const auto outW = static_cast<std::size_t>(out.width());
    const std::size_t lineValues = outW * 4;
    // Starts at zero because uncovered columns are skipped below. Their zeros pass through the
    // vertical pass and stay transparent.
    std::vector<std::uint8_t> tmp(static_cast<std::size_t>(rows.hi - rows.lo + 1) * lineValues, 0);

    for (std::int64_t y = rows.lo; y <= rows.hi; ++y) {
        const std::uint8_t* s = src.row(y);
        std::uint8_t* t = tmp.data() + static_cast<std::size_t>(y - rows.lo) * lineValues;
        for (std::size_t j = 0; j < outW; ++j) {
            const std::int64_t first = fx.first[j];
            if (first < 0) continue;
            // first is a pixel index, multiplied by four bytes per pixel, while the weights
            // advance by the fixed stride, whatever count says.
            horizontalTap(s + first * 4, fx.weights.data() + static_cast<std::int64_t>(j) * fx.stride, fx.count[j], t + 4 * j);
            // Replaces the filtered padding byte with the alpha from horizontal coverage. The
            // vertical pass then applies its own: at a corner covered half in both directions, 255
            // becomes 128 and then 64.
            if (opaqueSource) t[4 * j + 3] = fx.opaqueAlpha[j];
        }
    }

    // Kept outside the loop so its storage is reused from row to row.
    std::vector<const std::uint8_t*> lines;
    for (std::int64_t j = 0; j < out.height(); ++j) {
        const std::int64_t first = fy.first[static_cast<std::size_t>(j)];
        if (first < 0) continue;
        const std::int32_t n = fy.count[static_cast<std::size_t>(j)];
        lines.resize(static_cast<std::size_t>(n));
        // tmp begins at source row rows.lo, hence the subtraction. rowsNeeded spans the taps of
        // each covered row, so these indexes stay inside tmp.
        for (std::int32_t k = 0; k < n; ++k)
            lines[static_cast<std::size_t>(k)] = tmp.data() + static_cast<std::size_t>(first + k - rows.lo) * lineValues;
        std::uint8_t* d = out.row(j);
        verticalRow(lines.data(), fy.weights.data() + j * fy.stride, n, lineValues, d);
        // Done once, after both passes; the intermediate rows may still hold colours above their
        // alpha.
        clampToAlpha8(d, outW);
    }
}

// Follows the same two passes as resample8 but sums in floats and takes alpha straight from the
// source, as it has no opaque variant.
void resample16(const Bitmap& src, Bitmap& out, const AxisWeights& xAxis, const AxisWeights& yAxis) {
    const RowRange rows = rowsNeeded(yAxis);
    if (rows.hi < rows.lo) return;
    const auto outW = static_cast<std::size_t>(out.width());
    const std::size_t lineValues = outW * 4;
    std::vector<float> xw(xAxis.weights.begin(), xAxis.weights.end());
    std::vector<float> yw(yAxis.weights.begin(), yAxis.weights.end());
    std::vector<std::uint16_t> tmp(static_cast<std::size_t>(rows.hi - rows.lo + 1) * lineValues, 0);
    // The limits are tested before the cast, so the conversion stays in range. Adding 0.5 before
    // truncating rounds to nearest.
    auto to16 = [](float v) { return static_cast<std::uint16_t>(v <= 0 ? 0 : v >= 65535.f ? 65535 : static_cast<int>(v + 0.5f)); };

    for (std::int64_t y = rows.lo; y <= rows.hi; ++y) {
        const auto* s = reinterpret_cast<const std::uint16_t*>(src.row(y));
        std::uint16_t* t = tmp.data() + static_cast<std::size_t>(y - rows.lo) * lineValues;
        for (std::size_t j = 0; j < outW; ++j) {
            const std::int64_t first = xAxis.first[j];
            if (first < 0) continue;
            const float* w = xw.data() + static_cast<std::int64_t>(j) * xAxis.tapsPerOutput;
            // s points to 16-bit samples, so first * 4 counts samples here, not bytes.
            const std::uint16_t* p = s + first * 4;
            float r = 0, g = 0, b = 0, a = 0;
            const std::int64_t n = xAxis.count[j];
            for (std::int64_t k = 0; k < n; ++k, p += 4) r += p[0] * w[k], g += p[1] * w[k], b += p[2] * w[k], a += p[3] * w[k];
            t[4 * j] = to16(r), t[4 * j + 1] = to16(g), t[4 * j + 2] = to16(b), t[4 * j + 3] = to16(a);
        }
    }

    std::vector<float> acc(lineValues);
    for (std::int64_t j = 0; j < out.height(); ++j) {
        const std::int64_t first = yAxis.first[static_cast<std::size_t>(j)];
        if (first < 0) continue;
        // acc is shared by all output rows and must be cleared, or the previous row would be added
        // in.
        std::fill(acc.begin(), acc.end(), 0.f);
        const float* w = yw.data() + j * yAxis.tapsPerOutput;
        const std::int64_t n = yAxis.count[static_cast<std::size_t>(j)];
        // Adds one whole source line at a time, which keeps memory access sequential instead of
        // jumping between rows for each value.
        for (std::int64_t k = 0; k < n; ++k) {
            const std::uint16_t* line = tmp.data() + static_cast<std::size_t>(first + k - rows.lo) * lineValues;
            const float wk = w[k];
            float* a = acc.data();
            for (std::size_t i = 0; i < lineValues; ++i) a[i] += static_cast<float>(line[i]) * wk;
        }
        auto* d = reinterpret_cast<std::uint16_t*>(out.row(j));
        for (std::size_t i = 0; i < lineValues; ++i) d[i] = to16(acc[i]);
        // Needs the rounded values, since the limit is the alpha actually stored.
        clampToAlpha16(d, outW);
    }
}

}  // namespace

Bitmap resample(const Bitmap& source, std::int64_t canvasWidth, std::int64_t canvasHeight, Rect drawRect) {
    const bool sixteen = source.layout() == PixelLayout::rgba16Premultiplied;
    const bool opaque = source.layout() == PixelLayout::rgbx8;
    // Filtering straight alpha would bleed the colour of transparent pixels into their neighbours,
    // so only premultiplied or opaque layouts are accepted.
    if (!sixteen && !opaque && source.layout() != PixelLayout::rgba8Premultiplied) throw CodecError::invalidSize();
    const bool finite = std::isfinite(drawRect.x) && std::isfinite(drawRect.y) && std::isfinite(drawRect.width) &&
                        std::isfinite(drawRect.height);
    // The finite test is needed as well as the sign test, because NaN <= 0 is false and would get
    // through.
    if (!finite || drawRect.width <= 0 || drawRect.height <= 0) throw CodecError::invalidSize();
    // The canvas has alpha even for an opaque source, since edges can be partly covered and the
    // rectangle need not fill the canvas.
    Bitmap out(canvasWidth, canvasHeight, sixteen ? PixelLayout::rgba16Premultiplied : PixelLayout::rgba8Premultiplied,
               source.colorSpace());
    // The axes are independent, so each gets its own weights. A rectangle wholly outside the
    // canvas gives no covered pixels on at least one axis.
    const AxisWeights xAxis = imaging::lanczosWeights(source.width(), canvasWidth, drawRect.x, drawRect.width);
    const AxisWeights yAxis = imaging::lanczosWeights(source.height(), canvasHeight, drawRect.y, drawRect.height);
    if (sixteen) resample16(source, out, xAxis, yAxis);
    else if (opaque) resample8<true>(source, out, xAxis, yAxis);
    else resample8<false>(source, out, xAxis, yAxis);
    return out;
}

}  // namespace mirelo
