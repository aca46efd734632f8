// Resize geometry: uniform factors for the one-sided rules, the five fits for a two-sided box.
#include "mirelo/core/ResizeGeometry.h"

#include "mirelo/core/Format.h"

#include <algorithm>
#include <cmath>

namespace mirelo {
namespace {

// Turns a resize rule and a source size into the output size, the rectangle the image is drawn in
// and a flag for a source that kept its size. Rules with one factor go through uniform, and so
// does a box with one side; a box with both sides is resolved by its fit. Sizes computed from a
// factor pass through side, which guards the conversion to integers.
constexpr double int64Limit = 9223372036854775807.0;

// A side from a double: not finite or not representable fails; 0 becomes 1.
std::int64_t side(double value) {
    // The limit is not representable as a double and becomes 2^63, one past the largest integer,
    // so equality must fail too: converting that value would be undefined.
    if (!std::isfinite(value) || value >= int64Limit || value <= -int64Limit) throw CodecError::invalidSize();
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(value));
}

ResizeGeometry uniform(double s, std::int64_t w, std::int64_t h, bool allowUpscale) {
    if (!std::isfinite(s) || s <= 0) throw CodecError::invalidSize();
    // Without upscaling a factor of 1.5 is capped to 1 and the result is marked kept; a factor of
    // exactly 1 is not marked.
    const double t = allowUpscale ? s : std::min(s, 1.0);
    ResizeGeometry g;
    // std::round rounds halves away from zero.
    g.width = side(std::round(t * static_cast<double>(w)));
    // A 3000 by 2 source at 10 % gives a width of 300 and a height of round(0.2) = 0, which side
    // raises to 1.
    g.height = side(std::round(t * static_cast<double>(h)));
    g.drawRect = {0, 0, static_cast<double>(g.width), static_cast<double>(g.height)};
    g.kept = s > 1 && !allowUpscale;
    return g;
}

}  // namespace

ResizeGeometry geometry(const ResizeSpec& rule, std::int64_t w, std::int64_t h, ResizeFit fit, bool allowUpscale) {
    rule.validate();
    const double dw = static_cast<double>(w), dh = static_cast<double>(h);
    if (rule.mode != ResizeMode::dimensions) {
        if (w < 1 || h < 1) throw CodecError::invalidSize();
        double s = 1;
        switch (rule.mode) {
            case ResizeMode::original: s = 1; break;
            case ResizeMode::scale: s = rule.value / 100.0; break;
            case ResizeMode::width: s = rule.value / dw; break;
            case ResizeMode::height: s = rule.value / dh; break;
            case ResizeMode::dimensions: break;
        }
        return uniform(s, w, h, allowUpscale);
    }

    const auto& bw = rule.width;
    const auto& bh = rule.height;
    // A source smaller than the box on any side the box gives keeps its size, whatever the other side does.
    if (!allowUpscale && ((bw && w < *bw) || (bh && h < *bh))) {
        return ResizeGeometry{w, h, {0, 0, dw, dh}, true};
    }
    if (!bw || !bh) {
        if (w < 1 || h < 1) throw CodecError::invalidSize();
        // With only a width of 1000, a 4000 by 3000 source gets the factor 0.25 and becomes 1000
        // by 750. The fit has no effect here.
        const double s = bw ? static_cast<double>(*bw) / dw : static_cast<double>(*bh) / dh;
        ResizeGeometry g = uniform(s, w, h, true);
        g.kept = false;
        return g;
    }

    const double boxW = static_cast<double>(*bw), boxH = static_cast<double>(*bh);
    if (w < 1 || h < 1) throw CodecError::invalidSize();
    const double sx = boxW / dw, sy = boxH / dh;
    ResizeGeometry g;
    switch (fit) {
        case ResizeFit::fill:
            g = {*bw, *bh, {0, 0, boxW, boxH}, false};
            break;
        case ResizeFit::contain:
        case ResizeFit::cover: {
            // For a 4000 by 3000 source and a 1000 by 1000 box, contain takes 0.25 and draws 1000
            // by 750 at y = 125. Cover takes one third and draws about 1333 by 1000 at x = -167,
            // so the sides fall outside the canvas.
            const double s = fit == ResizeFit::contain ? std::min(sx, sy) : std::max(sx, sy);
            const double rw = s * dw, rh = s * dh;
            g = {*bw, *bh, {(boxW - rw) / 2, (boxH - rh) / 2, rw, rh}, false};
            break;
        }
        case ResizeFit::inside:
        case ResizeFit::outside: {
            // Here the canvas follows the image instead of the box. Rounding down keeps inside
            // within the box, and rounding up keeps outside from falling short of it: 1333.3
            // becomes 1334.
            const double s = fit == ResizeFit::inside ? std::min(sx, sy) : std::max(sx, sy);
            const auto round = fit == ResizeFit::inside ? [](double v) { return std::floor(v); } : [](double v) { return std::ceil(v); };
            g.width = side(round(s * dw));
            g.height = side(round(s * dh));
            g.drawRect = {0, 0, static_cast<double>(g.width), static_cast<double>(g.height)};
            g.kept = false;
            break;
        }
    }
    return g;
}

}  // namespace mirelo
