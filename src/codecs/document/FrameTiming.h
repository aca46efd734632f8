// Frame delays and loop counts as the GIF and PNG property groups carry them.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace mirelo::documents {

// Shown when a frame states no delay of its own.
inline constexpr double defaultFrameDelay = 0.1;

// The group's unclamped delay, else its delay, in seconds; absent when neither is a number.
std::optional<double> delayIn(const PropertyMap& properties, std::string_view group);
// The group's loop count when it is an integer of at least 0.
std::optional<std::int64_t> loopCountIn(const PropertyMap& properties, std::string_view group);

// The delay of the preferred group, else of the other, else the default.
double frameDelay(const PropertyMap& properties, std::string_view preferred, std::string_view other);

// A delay in seconds as an APNG fraction: hundredths when exact, else thousandths, capped at the field's range.
struct DelayFraction {
    std::uint16_t numerator = 0;
    std::uint16_t denominator = 100;
};
DelayFraction apngDelay(double seconds);

// A delay in seconds as GIF hundredths, rounded and capped at the field's range.
std::uint16_t gifDelay(double seconds);

}  // namespace mirelo::documents
