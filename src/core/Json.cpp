// The typed accessors over the strict reader's value tree (the reader is JsonReader.cpp); the writer is
// platform's (mirelo/platform/JsonWriter.h).
#include "mirelo/core/Json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace mirelo::json {

// Reads typed values out of a parsed JSON tree and throws DecodeError when a value has the wrong
// type or range. The free functions check a single value, and Object applies them to named
// members, passing the key to within around each conversion. Required getters go through at, which
// refuses missing members; optional ones go through find and give nullopt instead. Object keeps a
// pointer into the tree and does not copy it, so the tree must outlive it.
std::string asString(const Value& value) {
    if (!value.is_string()) throw DecodeError("expected a string");
    return value.get_ref<const std::string&>();
}

std::int64_t asInteger(const Value& value) {
    // is_number_integer is true for unsigned numbers too, so they are excluded here and get their
    // own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError("integer out of range");
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // A number written as a float is accepted when it is whole: 1e3 gives 1000, while 1.5 is
        // refused.
        if (!std::isfinite(d) || std::trunc(d) != d) throw DecodeError("expected a whole number");
        // The upper bound is exclusive because 2^63 is one past the largest int64 and that largest
        // value has no exact double. The lower bound, -2^63, is exact and allowed.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) throw DecodeError("integer out of range");
        return static_cast<std::int64_t>(d);
    }
    throw DecodeError("expected an integer");
}

std::uint64_t asUnsignedInteger(const Value& value) {
    // Tested before the general integer case so that values above the int64 maximum keep their
    // full range.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i < 0) throw DecodeError("integer out of range");
        return static_cast<std::uint64_t>(i);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) throw DecodeError("expected a whole number");
        // The bound is 2^64, exclusive for the same reason as in asInteger.
        if (d < 0 || d >= 18446744073709551616.0) throw DecodeError("integer out of range");
        return static_cast<std::uint64_t>(d);
    }
    throw DecodeError("expected an integer");
}

double asNumber(const Value& value) {
    if (value.is_number_float()) return value.get<double>();
    // The unsigned branch precedes the integer one, which would also match and read large values
    // as signed. Integers beyond 2^53 may be rounded to the nearest double.
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    throw DecodeError("expected a number");
}

bool asBoolean(const Value& value) {
    if (!value.is_boolean()) throw DecodeError("expected true or false");
    return value.get<bool>();
}

Uuid asUuid(const Value& value) {
    // A value that is not a string fails in asString, before any parsing, with that function's
    // message.
    auto parsed = Uuid::parse(asString(value));
    if (!parsed) throw DecodeError("invalid UUID text");
    return *parsed;
}

Bytes asData(const Value& value) {
    auto decoded = base64Decode(asString(value));
    if (!decoded) throw DecodeError("invalid base64 text");
    return std::move(*decoded);
}

// Returns the same value it was given, checked but not copied, so the reference lives as long as
// the caller's tree.
const Value& asArray(const Value& value) {
    if (!value.is_array()) throw DecodeError("expected an array");
    return value;
}

const Value& asObject(const Value& value) {
    if (!value.is_object()) throw DecodeError("expected an object");
    return value;
}

std::size_t arraySize(const Value& array) { return asArray(array).size(); }
// Uses the checked at(), so an index past the end throws instead of reading outside the array.
const Value& arrayElement(const Value& array, std::size_t index) { return asArray(array).at(index); }
bool isNull(const Value& value) { return value.is_null(); }

// The check at construction lets the other methods search value_ without testing its type again.
Object::Object(const Value& value) : value_(&asObject(value)) {}

// True for a member that is null as well, unlike present, which counts null as absent.
bool Object::contains(std::string_view key) const { return value_->find(std::string(key)) != value_->end(); }

const Value* Object::find(std::string_view key) const {
    auto it = value_->find(std::string(key));
    // Null and missing are made equal here, and at, present and the optional getters all inherit
    // that rule.
    if (it == value_->end() || it->is_null()) return nullptr;
    return &*it;
}

bool Object::present(std::string_view key) const { return find(key) != nullptr; }

const Value& Object::at(std::string_view key) const {
    if (const Value* v = find(key)) return *v;
    // Also thrown for a member that exists but is null.
    throw DecodeError("missing key \"" + std::string(key) + "\"");
}

std::string Object::string(std::string_view key) const {
    return within(key, [&] { return asString(at(key)); });
}
std::int64_t Object::integer(std::string_view key) const {
    return within(key, [&] { return asInteger(at(key)); });
}
std::uint64_t Object::unsignedInteger(std::string_view key) const {
    return within(key, [&] { return asUnsignedInteger(at(key)); });
}
double Object::number(std::string_view key) const {
    return within(key, [&] { return asNumber(at(key)); });
}
bool Object::boolean(std::string_view key) const {
    return within(key, [&] { return asBoolean(at(key)); });
}
Uuid Object::uuid(std::string_view key) const {
    return within(key, [&] { return asUuid(at(key)); });
}
Bytes Object::data(std::string_view key) const {
    return within(key, [&] { return asData(at(key)); });
}
const Value& Object::array(std::string_view key) const {
    // The explicit return type matters: without it the lambda would return a copy of the array,
    // and the reference handed out would not point into the tree.
    return within(key, [&]() -> const Value& { return asArray(at(key)); });
}
Object Object::object(std::string_view key) const {
    // The nested Object points into the same tree, so it does not depend on this one staying
    // alive.
    return within(key, [&] { return Object(at(key)); });
}

std::optional<std::string> Object::optionalString(std::string_view key) const {
    // Optional covers absence only: a member that is present with another type still throws, as in
    // the other optional getters.
    if (const Value* v = find(key)) return within(key, [&] { return asString(*v); });
    return std::nullopt;
}
std::optional<std::int64_t> Object::optionalInteger(std::string_view key) const {
    if (const Value* v = find(key)) return within(key, [&] { return asInteger(*v); });
    return std::nullopt;
}
std::optional<double> Object::optionalNumber(std::string_view key) const {
    if (const Value* v = find(key)) return within(key, [&] { return asNumber(*v); });
    return std::nullopt;
}
std::optional<bool> Object::optionalBoolean(std::string_view key) const {
    if (const Value* v = find(key)) return within(key, [&] { return asBoolean(*v); });
    return std::nullopt;
}
std::optional<Uuid> Object::optionalUuid(std::string_view key) const {
    if (const Value* v = find(key)) return within(key, [&] { return asUuid(*v); });
    return std::nullopt;
}
std::optional<Bytes> Object::optionalData(std::string_view key) const {
    if (const Value* v = find(key)) return within(key, [&] { return asData(*v); });
    return std::nullopt;
}

}  // namespace mirelo::json
