// The resize rule: raw values, validation, the uniform ratio and the stored form.
#include "mirelo/core/Json.h"
#include "mirelo/core/Resize.h"

#include <cmath>

#include "mirelo/core/Format.h"

namespace mirelo {
namespace {

// Maps resize modes and fits to their stored names, checks a rule and reduces its uniform modes to
// one factor. Both tables are indexed by the enum's numeric value in either direction, so their
// order must match the enum declarations. ratio validates before it computes, while decode does
// not, so a decoded rule is unchecked until validate runs.
constexpr std::array<std::string_view, 5> modeRaw{"original", "scale", "width", "height", "dimensions"};
constexpr std::array<std::string_view, 5> fitRaw{"contain", "cover", "fill", "inside", "outside"};

template <class E, std::size_t N>
std::optional<E> fromTable(const std::array<std::string_view, N>& table, std::string_view raw) {
    // "height" is found at index 3 and becomes the enumerator with value 3. The match is exact,
    // including letter case.
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(ResizeMode mode) { return modeRaw[static_cast<std::size_t>(mode)]; }
std::optional<ResizeMode> resizeModeFromRaw(std::string_view raw) { return fromTable<ResizeMode>(modeRaw, raw); }
std::string_view rawValue(ResizeFit fit) { return fitRaw[static_cast<std::size_t>(fit)]; }
std::optional<ResizeFit> resizeFitFromRaw(std::string_view raw) { return fromTable<ResizeFit>(fitRaw, raw); }

void ResizeSpec::validate() const {
    // A box ignores value and needs at least one side; each side given must lie in 1 to 100000.
    if (mode == ResizeMode::dimensions) {
        if (!width && !height) throw CodecError::invalidSize();
        for (const auto& side : {width, height})
            if (side && (*side < 1 || *side > 100000)) throw CodecError::invalidSize();
        return;
    }
    // This also covers the original mode, whose factor does not use value: such a rule with value
    // 0 is refused.
    if (!std::isfinite(value) || value <= 0) throw CodecError::invalidSize();
}

double ResizeSpec::ratio(std::int64_t sourceWidth, std::int64_t sourceHeight) const {
    validate();
    double r;
    switch (mode) {
        case ResizeMode::original: return 1;
        case ResizeMode::scale: r = value / 100; break;
        // A width of 800 for a source 4000 wide gives 0.2. A source width of 0 gives infinity,
        // which the check after the switch refuses.
        case ResizeMode::width: r = value / static_cast<double>(sourceWidth); break;
        case ResizeMode::height: r = value / static_cast<double>(sourceHeight); break;
        default: throw CodecError::invalidSize();
    }
    if (!std::isfinite(r)) throw CodecError::invalidSize();
    return r;
}

void ResizeSpec::encode(json::Writer& w) const {
    w.beginObject();
    w.key("mode").string(rawValue(mode));
    w.key("value").number(value);
    // A missing side is written as null, not left out, because decode gives an absent key the
    // default side.
    w.key("width");
    if (width) w.integer(*width); else w.null();
    w.key("height");
    if (height) w.integer(*height); else w.null();
    w.endObject();
}

ResizeSpec ResizeSpec::decode(const json::Value& value) {
    json::Object o(value);
    ResizeSpec sizing;
    sizing.mode = o.enumeration<ResizeMode>("mode", resizeModeFromRaw);
    sizing.value = o.number("value");
    // A missing side gets the default box; a null side is no side.
    if (o.contains("width")) sizing.width = o.optionalInteger("width");
    if (o.contains("height")) sizing.height = o.optionalInteger("height");
    return sizing;
}

}  // namespace mirelo
