// The quality slider's value mapping and drawing geometry.
#include "mirelo/ui/presets/QualitySliderScale.h"

#include <algorithm>
#include <cmath>

namespace mirelo::ui::presets {

// Turns the slider's raw double into a quality level, a whole step and a drawing layout, and gives
// NaN or infinity its own fallback in each: balanced, step 3, and an empty track.
Quality qualityFromSliderValue(double value) {
    if (!std::isfinite(value)) return Quality::balanced;
    // The clamp keeps the integer cast defined for huge values. Truncation makes 2.9 look up raw
    // value 2, whereas sliderStep rounds first.
    return qualityFromRaw(static_cast<std::int64_t>(std::trunc(std::clamp(value, -1e6, 1e6))))
        .value_or(Quality::balanced);
}

int sliderStep(double value) {
    if (!std::isfinite(value)) return 3;
    return static_cast<int>(std::clamp(std::round(value), sliderMinimum, sliderMaximum));
}

SliderGeometry SliderGeometry::of(double width, double value) {
    SliderGeometry g;
    g.track = {10, 13, std::max(0.0, width - 20), 6};
    g.fraction =
        std::isfinite(value) ? std::clamp((value - sliderMinimum) / (sliderMaximum - sliderMinimum), 0.0, 1.0) : 0.0;
    g.knobCentre = g.track.x + g.track.width * g.fraction;
    // Ticks sit at quarters of the track, moved left by half their width: for width 220 the track
    // is 200 wide and tick 1 starts at 10 + 50 - 0.75 = 59.25.
    for (int i = 0; i < 5; ++i) g.ticks[i] = {g.track.x + g.track.width * i * 0.25 - 0.75, 2, 1.5, 3};
    g.knob = {g.knobCentre - 10, g.track.y + g.track.height / 2 - 8.5, 20, 17};
    if (g.fraction > 0) g.filled = {g.track.x, g.track.y, g.knobCentre - g.track.x, g.track.height};
    return g;
}

}  // namespace mirelo::ui::presets
