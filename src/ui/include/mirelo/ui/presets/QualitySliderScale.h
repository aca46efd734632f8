// The five-step quality slider's numbers: writing a level from a slider value, and where its parts are drawn.
#pragma once

#include <array>

#include "mirelo/core/Format.h"

namespace mirelo::ui::presets {

inline constexpr double sliderMinimum = 1;
inline constexpr double sliderMaximum = 5;

// What the form writes for a slider value: the whole number towards zero; anything outside 1 to 5, or not
// finite, is balanced.
Quality qualityFromSliderValue(double value);
// The step a moved knob lands on: the nearest whole number, halves away from zero, kept within 1 to 5.
int sliderStep(double value);

struct SliderRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SliderRect&) const = default;
};

// Everything the slider draws, in its own y-down coordinates, for a width and a value; drawn between
// y 2 and y 24.5 with the ticks at the top.
struct SliderGeometry {
    SliderRect track;     // radius 3
    double fraction = 0;  // of the track up to the knob, 0 to 1
    double knobCentre = 0;
    std::array<SliderRect, 5> ticks;  // radius 0.75
    SliderRect knob;                  // radius 8
    SliderRect filled;                // the clip of the accent fill; empty at the first step

    static SliderGeometry of(double width, double value);
};

}  // namespace mirelo::ui::presets
