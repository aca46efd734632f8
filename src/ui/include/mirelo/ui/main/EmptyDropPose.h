// Where every layer of the empty-state picture stands at a moment: computed from the clock alone.
#pragma once

#include <array>
#include <optional>

namespace mirelo::ui {

struct RingPose {
    double diameter = 0;
    double opacity = 0;
    double lineWidth = 0;
};

struct CardPose {
    double rotation = 0;  // degrees, clockwise
    double x = 0;         // from the stack's centre; y grows downwards
    double y = 0;
    double scale = 1;
    double opacity = 1;
};

struct EmptyDropPose {
    double glowOpacity = 0;
    std::array<RingPose, 5> rings;
    CardPose firstBackCard;
    CardPose secondBackCard;
    CardPose frontCard;
    double frontTintOpacity = 0;  // the tint gradient's far end
    double symbolOpacity = 0;
    double frontBorderOpacity = 0;
    double shadowOpacity = 0;
    // The scan line's offset from the front card's centre and its strength; absent when not drawn.
    std::optional<double> scanLineOffset;
    double scanLineStrength = 0;
};

// The pose `seconds` after the picture appeared. `targeted` runs from 0 (no drag) to 1 (a drag hovers),
// in between while the spring moves; reduced motion stops the clock at 0.
EmptyDropPose emptyDropPose(double seconds, double targeted, bool reduceMotion);

// A damped spring (response 0.45 s, damping fraction 0.78) from `from` to `to`, `elapsed` seconds after it
// started at rest.
double springValue(double from, double to, double elapsed);
// Whether the spring has come to rest within a thousandth of its distance.
bool springSettled(double elapsed);

}  // namespace mirelo::ui
