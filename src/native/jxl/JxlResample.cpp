// Bilinear placement of a decoded float frame onto a target canvas.
#include "JxlResample.h"

#include <algorithm>

namespace mirelo::native::jxl {
namespace {

// One output column's (or row's) two source taps and the weight of the second.
struct Tap {
    // False when this position lies outside the placement; the other fields then stay zero and are
    // not read.
    bool covered = false;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    float fraction = 0;
};

// Maps output pixel centres back to source positions. With 4 source pixels placed at 2 over an
// extent of 8, output 5 has its centre at 5.5 and lands on (5.5 - 2) * 4 / 8 - 0.5 = 1.25, so it
// blends pixels 1 and 2 with fraction 0.25.
std::vector<Tap> tapsAlong(std::uint32_t targetLength, std::uint32_t sourceLength, double start, double extent) {
    std::vector<Tap> taps(targetLength);
    // A zero sourceLength would wrap here; resampleFrame returns before calling this for an empty
    // source.
    const float last = static_cast<float>(sourceLength - 1);
    for (std::uint32_t i = 0; i < targetLength; ++i) {
        const double centre = i + 0.5;
        // The range is half open, so a zero, negative or NaN extent covers nothing and never
        // reaches the division.
        if (!(start <= centre && centre < start + extent)) continue;
        float position = static_cast<float>((centre - start) * sourceLength / extent - 0.5);
        // Positions beyond the outer pixel centres repeat the edge: the first output of 4 pixels
        // stretched to 8 gives -0.25 and becomes 0.
        position = std::clamp(position, 0.0f, last);
        const auto first = static_cast<std::uint32_t>(position);
        taps[i] = {true, first, std::min(first + 1, sourceLength - 1), position - static_cast<float>(first)};
    }
    return taps;
}

}  // namespace

// Expects source to hold interleaved rows without padding, sourceWidth * sourceHeight *
// sourceChannels floats; the size is not checked here.
std::vector<float> resampleFrame(std::span<const float> source, const ResampleLayout& layout) {
    const std::uint32_t inChannels = layout.sourceChannels;
    const std::uint32_t outChannels = layout.targetChannels();
    std::vector<float> target(std::size_t{layout.targetWidth} * layout.targetHeight * outChannels, 0.0f);
    if (layout.sourceWidth == 0 || layout.sourceHeight == 0 || inChannels == 0) return target;

    const auto columns = tapsAlong(layout.targetWidth, layout.sourceWidth, layout.placement.x, layout.placement.width);
    const auto rows = tapsAlong(layout.targetHeight, layout.sourceHeight, layout.placement.y, layout.placement.height);
    // Premultiplied colour already carries its alpha weight, so it can be interpolated like any
    // other channel.
    const bool weighColourByAlpha = layout.sourceHasAlpha && !layout.alphaPremultiplied;
    const std::uint32_t alphaIndex = inChannels - 1;
    const std::size_t sourceRowFloats = std::size_t{layout.sourceWidth} * inChannels;

    for (std::uint32_t y = 0; y < layout.targetHeight; ++y) {
        const Tap& row = rows[y];
        if (!row.covered) continue;
        const float* top = source.data() + row.first * sourceRowFloats;
        const float* bottom = source.data() + row.second * sourceRowFloats;
        float* out = target.data() + std::size_t{y} * layout.targetWidth * outChannels;
        for (std::uint32_t x = 0; x < layout.targetWidth; ++x, out += outChannels) {
            const Tap& column = columns[x];
            if (!column.covered) continue;
            const float fx = column.fraction;
            const float fy = row.fraction;
            // The four weights add up to 1; fractions of 0.25 across and 0.5 down give 0.375,
            // 0.125, 0.375 and 0.125.
            const float w00 = (1 - fx) * (1 - fy);
            const float w10 = fx * (1 - fy);
            const float w01 = (1 - fx) * fy;
            const float w11 = fx * fy;
            const float* p00 = top + std::size_t{column.first} * inChannels;
            const float* p10 = top + std::size_t{column.second} * inChannels;
            const float* p01 = bottom + std::size_t{column.first} * inChannels;
            const float* p11 = bottom + std::size_t{column.second} * inChannels;
            // Weighting by alpha keeps the hidden colour of transparent pixels out of the result:
            // opaque red and transparent green in equal parts give pure red at alpha 0.5.
            if (weighColourByAlpha) {
                const float a00 = w00 * p00[alphaIndex];
                const float a10 = w10 * p10[alphaIndex];
                const float a01 = w01 * p01[alphaIndex];
                const float a11 = w11 * p11[alphaIndex];
                const float alpha = a00 + a10 + a01 + a11;
                for (std::uint32_t k = 0; k < layout.colorChannels; ++k) {
                    const float sum = a00 * p00[k] + a10 * p10[k] + a01 * p01[k] + a11 * p11[k];
                    // Four fully transparent taps would divide by zero, so their colour becomes 0.
                    out[k] = alpha > 0 ? sum / alpha : 0.0f;
                }
                for (std::uint32_t k = layout.colorChannels; k < inChannels; ++k)
                    out[k] = w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k];
            } else {
                for (std::uint32_t k = 0; k < inChannels; ++k)
                    out[k] = w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k];
            }
            // This slot lies past the source channels, so neither branch above has written it.
            if (layout.addedAlpha) out[outChannels - 1] = 1.0f;
        }
    }
    return target;
}

}  // namespace mirelo::native::jxl
