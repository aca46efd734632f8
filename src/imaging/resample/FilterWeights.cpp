// Lanczos-3 kernel sampling with coverage at the edges of the draw rectangle.
#include "resample/FilterWeights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirelo::imaging {
namespace {

// Computes, for each output pixel along one axis, which source pixels contribute and how much.
// lanczosWeights finds the covered part of the output pixel, maps its centre back to the source,
// samples lanczos3 around it and scales the row to the coverage. Uncovered pixels keep first at -1
// and count at 0, which readers must test before using a row.
constexpr double lobes = 3.0;

double sinc(double x) {
    if (x == 0) return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x) {
    x = std::fabs(x);
    return x < lobes ? sinc(x) * sinc(x / lobes) : 0.0;
}

}  // namespace

AxisWeights lanczosWeights(std::int64_t sourceCount, std::int64_t outputCount, double offset, double length) {
    AxisWeights axis;
    axis.outputCount = outputCount;
    const double scale = length / static_cast<double>(sourceCount);  // output pixels per source pixel
    // Shrinking 1000 pixels to 250 gives scale 0.25, widen 4, support 12 and 25 taps. Enlarging
    // leaves widen at 1, with 7 taps.
    const double widen = std::max(1.0, 1.0 / scale);
    const double support = lobes * widen;
    axis.tapsPerOutput = static_cast<std::int64_t>(std::ceil(support)) * 2 + 1;
    axis.first.assign(static_cast<std::size_t>(outputCount), -1);
    axis.count.assign(static_cast<std::size_t>(outputCount), 0);
    axis.weights.assign(static_cast<std::size_t>(outputCount * axis.tapsPerOutput), 0.0);
    for (std::int64_t j = 0; j < outputCount; ++j) {
        // With offset 0.25 and a long enough rectangle, pixel 0 has coverage 0.75.
        const double coverage = std::min<double>(j + 1, offset + length) - std::max<double>(j, offset);
        if (coverage <= 1e-9) continue;
        // Centre of the covered part of the output pixel, in source coordinates.
        const double centreOut = (std::max<double>(j, offset) + std::min<double>(j + 1, offset + length)) / 2;
        // The half accounts for pixel centres: at scale 0.5, output 0 has centre 0.5, which maps
        // to 0.5, midway between source pixels 0 and 1.
        const double centre = (centreOut - offset) / scale - 0.5;
        std::int64_t lo = static_cast<std::int64_t>(std::ceil(centre - support));
        std::int64_t hi = static_cast<std::int64_t>(std::floor(centre + support));
        // Taps beyond the image are dropped, and the normalisation below spreads their share over
        // the rest.
        lo = std::max<std::int64_t>(lo, 0);
        hi = std::min<std::int64_t>(hi, sourceCount - 1);
        if (hi - lo + 1 > axis.tapsPerOutput) hi = lo + axis.tapsPerOutput - 1;
        // If no tap is left, the nearest source pixel is used.
        if (hi < lo) {
            lo = hi = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::lround(centre)), 0, sourceCount - 1);
        }
        double* w = axis.weights.data() + j * axis.tapsPerOutput;
        double sum = 0;
        for (std::int64_t k = lo; k <= hi; ++k) sum += w[k - lo] = lanczos3((static_cast<double>(k) - centre) / widen);
        // A sum near zero cannot be divided by, so the row falls back to a single tap.
        if (std::fabs(sum) < 1e-12) {
            w[0] = 1, sum = 1, hi = lo;
            std::fill(w + 1, w + axis.tapsPerOutput, 0.0);
        }
        const double norm = std::min(coverage, 1.0) / sum;
        for (std::int64_t k = 0; k <= hi - lo; ++k) w[k] *= norm;
        axis.first[static_cast<std::size_t>(j)] = lo;
        axis.count[static_cast<std::size_t>(j)] = hi - lo + 1;
    }
    return axis;
}

}  // namespace mirelo::imaging
