// The one strict reader behind every stored document, beside the one writer (platform's JsonWriter.h:
// compact, keys in written order, "/" as "\/", upper-case UUIDs, base64 bytes, round-trip doubles, each
// byte that is not valid UTF-8 as the escaped lone surrogate "\udc80"…"\udcff").
//
// Reader: one pass, linear in the text's size, nesting at most 512 deep; a lone "\udc80"…"\udcff"
// escape reads back as the byte it stands for. The parsed value tree (nlohmann::json) is read through `Object`, whose accessors fail with
// `json::DecodeError` on a missing key, a null where a value is required, a wrong JSON type, an integer
// key holding a number that is not whole (or out of range), unparsable UUID or base64 text, or an
// enumeration text outside its raw values. Unknown keys are ignored, and keys may stand in any order.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/core/Bytes.h"
#include "mirelo/core/Uuid.h"
#include "mirelo/platform/Error.h"
#include "mirelo/platform/JsonWriter.h"

namespace mirelo::json {

// A stored record could not be read. Callers only tell success from failure; the text names the key.
class DecodeError : public Error {
public:
    explicit DecodeError(const std::string& message) : Error("record_unreadable", message) {}
};

using Value = nlohmann::json;

// Parses a whole document strictly (no comments, no trailing text; one leading byte-order mark is
// skipped); throws DecodeError.
Value parse(std::string_view text);

// Element readers: throw DecodeError on a wrong type (null included).
std::string asString(const Value& value);
std::int64_t asInteger(const Value& value);
std::uint64_t asUnsignedInteger(const Value& value);
double asNumber(const Value& value);
bool asBoolean(const Value& value);
Uuid asUuid(const Value& value);
Bytes asData(const Value& value);
// The value itself, after checking that it is an array (or an object).
const Value& asArray(const Value& value);
const Value& asObject(const Value& value);
std::size_t arraySize(const Value& array);
const Value& arrayElement(const Value& array, std::size_t index);
bool isNull(const Value& value);

template <class E, class FromRaw>
E asEnum(const Value& value, FromRaw fromRaw) {
    auto parsed = fromRaw(asString(value));
    if (!parsed) throw DecodeError("unknown raw value");
    return *parsed;
}
template <class E, class FromRaw>
E asIntegerEnum(const Value& value, FromRaw fromRaw) {
    auto parsed = fromRaw(asInteger(value));
    if (!parsed) throw DecodeError("unknown raw value");
    return *parsed;
}

// A view of one JSON object with strict keyed accessors. The viewed value must outlive the view.
class Object {
public:
    // Throws DecodeError when the value is not an object.
    explicit Object(const Value& value);

    // The key is there at all (null included).
    bool contains(std::string_view key) const;
    // The key is there and not null ("where a key may be missing, null counts as missing").
    bool present(std::string_view key) const;
    // The key's value; DecodeError when missing or null.
    const Value& at(std::string_view key) const;
    // The key's value when present and not null.
    const Value* find(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    std::uint64_t unsignedInteger(std::string_view key) const;
    double number(std::string_view key) const;
    bool boolean(std::string_view key) const;
    Uuid uuid(std::string_view key) const;
    Bytes data(std::string_view key) const;
    const Value& array(std::string_view key) const;
    Object object(std::string_view key) const;

    // Missing or null gives no value; a present value of the wrong type still fails.
    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::optional<Uuid> optionalUuid(std::string_view key) const;
    std::optional<Bytes> optionalData(std::string_view key) const;

    template <class E, class FromRaw>
    E enumeration(std::string_view key, FromRaw fromRaw) const {
        return asEnum<E>(at(key), fromRaw);
    }
    template <class E, class FromRaw>
    std::optional<E> optionalEnumeration(std::string_view key, FromRaw fromRaw) const {
        if (const Value* v = find(key)) return asEnum<E>(*v, fromRaw);
        return std::nullopt;
    }

    const Value& value() const { return *value_; }

private:
    const Value* value_;
};

// f's result; a DecodeError it throws comes out prefixed with "where: ", so the message names the path.
template <class F>
auto within(std::string_view where, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const DecodeError& error) {
        throw DecodeError(std::string(where) + ": " + error.what());
    }
}

}  // namespace mirelo::json

namespace mirelo {

// Strict reading of one whole stored record, for every record type with a static decode(json::Value);
// a type that reads its text itself (a static decodeText(std::string_view)) is read with that.
template <class T>
T fromJson(std::string_view text) {
    if constexpr (requires { T::decodeText(text); })
        return T::decodeText(text);
    else
        return T::decode(json::parse(text));
}

}  // namespace mirelo
