// Delay and loop-count conversions between the GIF and APNG groups and their file fields.
#include "FrameTiming.h"

#include <cmath>

namespace mirelo::documents {
namespace {

// Reads frame delays and loop counts out of property groups and turns delays into the integer
// fields of APNG and GIF. A value that is missing, negative or not finite never gets through: the
// readers fall back to the next key, group or default, and the two converters check again because
// they accept a plain double.
constexpr double maxField = 65535;

bool usable(double seconds) { return std::isfinite(seconds) && seconds >= 0; }

}  // namespace

std::optional<double> delayIn(const PropertyMap& properties, std::string_view group) {
    const PropertyMap timing = subDictionary(properties, group);
    for (std::string_view key : {property::unclampedDelayTime, property::delayTime})
        if (const auto seconds = numberAt(timing, key); seconds && usable(*seconds)) return seconds;
    return std::nullopt;
}

std::optional<std::int64_t> loopCountIn(const PropertyMap& properties, std::string_view group) {
    const PropertyMap timing = subDictionary(properties, group);
    const auto entry = timing.find(property::gifLoopCount);
    if (entry == timing.end()) return std::nullopt;
    const auto count = entry->second.integer();
    // Zero passes as a valid count; only negative or non-integer values are treated as absent.
    if (!count || *count < 0) return std::nullopt;
    return count;
}

double frameDelay(const PropertyMap& properties, std::string_view preferred, std::string_view other) {
    if (const auto seconds = delayIn(properties, preferred)) return *seconds;
    if (const auto seconds = delayIn(properties, other)) return *seconds;
    return defaultFrameDelay;
}

DelayFraction apngDelay(double seconds) {
    if (!usable(seconds)) seconds = defaultFrameDelay;
    const double hundredths = std::round(seconds * 100);
    const double thousandths = std::round(seconds * 1000);
    // Thousandths are used only when hundredths would lose something: 0.125 s rounds to 13 and
    // 125, and 125 is not 130, so 125/1000 results. 0.1 s stays 10/100. Above 65.535 s thousandths
    // no longer fit, so hundredths take over, up to 655.35 s.
    if (thousandths <= maxField && thousandths != hundredths * 10)
        return {std::uint16_t(thousandths), 1000};
    return {std::uint16_t(std::min(hundredths, maxField)), 100};
}

std::uint16_t gifDelay(double seconds) {
    if (!usable(seconds)) seconds = defaultFrameDelay;
    return std::uint16_t(std::min(std::round(seconds * 100), maxField));
}

}  // namespace mirelo::documents
