// The delay an animation frame is shown for, as the platform reports it beside the raw value.
#pragma once

namespace mirelo::imaging {

// Very short delays (10 ms or less) are shown as 100 ms by browsers and the platform alike.
inline double clampedDelay(double seconds) { return seconds <= 0.0105 ? 0.1 : seconds; }

}  // namespace mirelo::imaging
