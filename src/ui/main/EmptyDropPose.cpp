// The empty-state picture's clock, rings, cards and scan line, and the spring between its two poses.
#include "mirelo/ui/main/EmptyDropPose.h"

#include <cmath>
#include <numbers>

namespace mirelo::ui {
namespace {

// Turns a time and a targeted amount into the numbers the picture is painted from, and supplies
// the spring that moves that amount. The functions keep no state, so the same arguments give the
// same pose. Time drives the drift and the rings, and the amount blends the values towards their
// targeted ones.
constexpr double pi = std::numbers::pi;
constexpr double ringPeriod = 4.8;
constexpr double springResponse = 0.45;
constexpr double springDamping = 0.78;

// The amount is not clamped, so a spring past 1 carries the value a little past its target.
double between(double untargeted, double targeted, double amount) {
    return untargeted + (targeted - untargeted) * amount;
}

}  // namespace

EmptyDropPose emptyDropPose(double seconds, double targeted, bool reduceMotion) {
    const double t = reduceMotion ? 0.0 : seconds;
    // Swings between -1 and 1 once in 4.8 seconds, the same time a ring takes, so the whole motion
    // repeats evenly.
    const double w = reduceMotion ? 0.0 : std::sin(t * pi / 2.4);
    const double k = targeted;
    EmptyDropPose pose;
    pose.glowOpacity = between(0.11, 0.2, k);
    for (std::size_t i = 0; i < pose.rings.size(); ++i) {
        // A ring's progress from 0 up to 1, with neighbours a fifth apart. At 2.4 s ring 1 is at
        // 0.2 + 0.5 = 0.7: diameter 206, and at rest opacity 0.3 * 0.22 = 0.066.
        const double p =
            reduceMotion ? static_cast<double>(i) / 5.0 : std::fmod(static_cast<double>(i) / 5.0 + t / ringPeriod, 1.0);
        pose.rings[i] = {.diameter = 80.0 + 180.0 * p,
                         .opacity = (1.0 - p) * between(0.22, 0.34, k),
                         .lineWidth = between(1.35, 1.6, k)};
    }
    pose.firstBackCard = {.rotation = between(-14, -5, k),
                          .x = between(-10, -5, k),
                          .y = between(3 * w - 7, -4, k),
                          .scale = 1,
                          .opacity = 0.58};
    pose.secondBackCard = {.rotation = between(10, 5, k),
                           .x = between(9, 5, k),
                           .y = between(3 - 3 * w, 1, k),
                           .scale = 1,
                           .opacity = 0.82};
    pose.frontCard = {.rotation = between(2 * w, 0, k),
                      .x = 0,
                      .y = between(4 * w, -3, k),
                      .scale = between(1 + 0.025 * w, 1.08, k),
                      .opacity = 1};
    pose.frontTintOpacity = between(0.045, 0.1, k);
    pose.symbolOpacity = between(0.85, 1.0, k);
    pose.frontBorderOpacity = between(0.16, 0.35, k);
    pose.shadowOpacity = between(0.13, 0.2, k);
    if (!reduceMotion && k > 0.0) {
        pose.scanLineOffset = 29.0 * std::sin(1.2 * pi * t);
        pose.scanLineStrength = std::min(1.0, k);
    }
    return pose;
}

// An underdamped spring that leaves from at zero speed. Going from 0 to 1 it peaks near 1.02 after
// about 0.36 s.
double springValue(double from, double to, double elapsed) {
    if (elapsed <= 0) return from;
    const double omega = 2 * pi / springResponse;
    const double decay = springDamping * omega;
    const double damped = omega * std::sqrt(1 - springDamping * springDamping);
    const double envelope = std::exp(-decay * elapsed);
    return to + (from - to) * envelope * (std::cos(damped * elapsed) + decay / damped * std::sin(damped * elapsed));
}

// True from about 0.71 s, when the bound on what is left falls below a thousandth.
bool springSettled(double elapsed) {
    const double omega = 2 * pi / springResponse;
    return std::exp(-springDamping * omega * elapsed) * 2.3 < 1e-3;
}

}  // namespace mirelo::ui
