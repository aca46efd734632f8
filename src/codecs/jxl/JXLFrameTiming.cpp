// Frame delays and loop counts of a multi-frame source.
#include "JXLFrameTiming.h"

#include <algorithm>
#include <cmath>

namespace mirelo::jxl {

// The first group found decides alone: a GIF group without a delay gives 0.1 even if a PNG group
// has one. Zero or negative numbers are returned unchanged and are raised to 1 ms by
// delayMilliseconds.
double frameDelaySeconds(const PropertyMap& frameProperties) {
    const PropertyValue* group = nullptr;
    if (auto gif = frameProperties.find(property::gifDictionary); gif != frameProperties.end() && gif->second.map())
        group = &gif->second;
    else if (auto png = frameProperties.find(property::pngDictionary); png != frameProperties.end() && png->second.map())
        group = &png->second;
    if (group == nullptr) return 0.1;
    const PropertyMap& keys = *group->map();
    for (std::string_view key : {property::unclampedDelayTime, property::delayTime, property::apngUnclampedDelayTime,
                                 property::apngDelayTime})
        if (auto value = numberAt(keys, key)) return *value;
    return 0.1;
}

std::uint32_t delayMilliseconds(double seconds) {
    const double ms = std::round(seconds * 1000);
    // Written as a negation because each comparison with NaN is false; 0.0004 s rounds to 0 and
    // also ends here.
    if (!(ms >= 1)) return 1;  // also NaN
    // The limit is tested before the cast, since converting an out-of-range double to an integer
    // is undefined.
    return ms >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(ms);
}

std::uint32_t loopCount(ImageFormat format, const PropertyMap& fileProperties) {
    if (format == ImageFormat::tiff) return 1;
    const PropertyMap group =
        subDictionary(fileProperties, format == ImageFormat::gif ? property::gifDictionary : property::pngDictionary);
    const auto value = numberAt(group, format == ImageFormat::gif ? property::gifLoopCount : property::apngLoopCount);
    // A missing, negative or NaN count becomes 0. Fractions are cut off below, so 2.7 gives 2.
    if (!value || !(*value > 0)) return 0;
    return *value >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(*value);
}

}  // namespace mirelo::jxl
