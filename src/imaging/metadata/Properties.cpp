// Typed access to property values.
#include "mirelo/imaging/Properties.h"

#include <cmath>

namespace mirelo {

// Reads loosely typed property values as the type a caller needs, giving an empty result on a
// mismatch. Numbers convert between integer, floating-point and boolean storage, but text is never
// parsed. The map helpers build on these accessors and fold a missing key into the same empty
// result.
std::optional<double> PropertyValue::number() const {
    if (auto* i = std::get_if<std::int64_t>(&storage_)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&storage_)) return *d;
    if (auto* b = std::get_if<bool>(&storage_)) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<std::int64_t> PropertyValue::integer() const {
    if (auto* i = std::get_if<std::int64_t>(&storage_)) return *i;
    if (auto* b = std::get_if<bool>(&storage_)) return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(&storage_)) {
        // Only whole values convert: 6.0 gives 6 and 6.5 gives nothing. The bound lies just under
        // the 64-bit limit, about 9.22e18, so the cast cannot overflow.
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.0e18) return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

// Returns a copy, so edits must be stored back under the key. A value that is not a dictionary
// reads as an empty one.
PropertyMap subDictionary(const PropertyMap& properties, std::string_view key) {
    auto found = properties.find(key);
    if (found == properties.end()) return {};
    if (auto* map = found->second.map()) return *map;
    return {};
}

std::optional<double> numberAt(const PropertyMap& properties, std::string_view key) {
    auto found = properties.find(key);
    if (found == properties.end()) return std::nullopt;
    return found->second.number();
}

// Missing, non-numeric and fractional values all give 0, so callers cannot tell them from a stored
// 0.
std::int64_t integerAt(const PropertyMap& properties, std::string_view key) {
    const auto found = properties.find(key);
    return found == properties.end() ? 0 : found->second.integer().value_or(0);
}

}  // namespace mirelo
