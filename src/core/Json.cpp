// The JSON writer and the strict reader.
#include "mirelo/core/Json.h"

#include "Utf8.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace mirelo::json {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes there are not valid UTF-8.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const utf8::Step step = utf8::decodeAt(s, i);
    return step.valid ? step.length : 0;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        // Plain ASCII goes out in runs: a ledger is mostly paths, and this loop is its encode time.
        const std::size_t run = i;
        while (i < text.size()) {
            const unsigned char p = static_cast<unsigned char>(text[i]);
            if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\' || p == '/') break;
            ++i;
        }
        if (i > run) out.append(text.data() + run, i - run);
        if (i == text.size()) break;
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '/': out += "\\/"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            default: break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
            ++i;
            continue;
        }
        std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            // A byte that is not part of valid UTF-8 (file names may hold any bytes) is kept as the lone
            // surrogate U+DC00 + byte, written escaped. Valid UTF-8 cannot contain a surrogate, so no
            // valid text is ever written this way, and the reader turns it back into the byte itself.
            out += "\\udc";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    out.push_back('"');
}

namespace {

// Appends the shortest round-trip text of a finite double (0 and -0 as "0").
void appendNumber(std::string& out, double value) {
    if (value == 0) {
        out.push_back('0');
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

template <class Integer>
void appendInteger(std::string& out, Integer value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

std::string formatNumber(double value) {
    if (!std::isfinite(value)) throw EncodeError("number is not finite");
    std::string text;
    appendNumber(text, value);
    return text;
}

void Writer::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!empty_.empty()) {
        if (!empty_.back()) out_.push_back(',');
        empty_.back() = false;
    }
}

Writer& Writer::beginObject() {
    beforeValue();
    out_.push_back('{');
    empty_.push_back(true);
    return *this;
}
Writer& Writer::endObject() {
    out_.push_back('}');
    empty_.pop_back();
    return *this;
}
Writer& Writer::beginArray() {
    beforeValue();
    out_.push_back('[');
    empty_.push_back(true);
    return *this;
}
Writer& Writer::endArray() {
    out_.push_back(']');
    empty_.pop_back();
    return *this;
}
Writer& Writer::key(std::string_view name) {
    beforeValue();
    appendQuoted(out_, name);
    out_.push_back(':');
    afterKey_ = true;
    return *this;
}
Writer& Writer::string(std::string_view text) {
    beforeValue();
    appendQuoted(out_, text);
    return *this;
}
Writer& Writer::integer(std::int64_t value) {
    beforeValue();
    appendInteger(out_, value);
    return *this;
}
Writer& Writer::unsignedInteger(std::uint64_t value) {
    beforeValue();
    appendInteger(out_, value);
    return *this;
}
Writer& Writer::number(double value) {
    if (!std::isfinite(value)) throw EncodeError("number is not finite");  // before anything is written
    beforeValue();
    appendNumber(out_, value);
    return *this;
}
Writer& Writer::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}
Writer& Writer::null() {
    beforeValue();
    out_ += "null";
    return *this;
}
Writer& Writer::uuid(const Uuid& id) { return string(id.string()); }
Writer& Writer::data(std::span<const std::uint8_t> bytes) { return string(base64Encode(bytes)); }
Writer& Writer::raw(std::string_view json) {
    beforeValue();
    out_ += json;
    return *this;
}

std::string asString(const Value& value) {
    if (!value.is_string()) throw DecodeError("expected a string");
    return value.get_ref<const std::string&>();
}

std::int64_t asInteger(const Value& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError("integer out of range");
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) throw DecodeError("expected a whole number");
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) throw DecodeError("integer out of range");
        return static_cast<std::int64_t>(d);
    }
    throw DecodeError("expected an integer");
}

std::uint64_t asUnsignedInteger(const Value& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i < 0) throw DecodeError("integer out of range");
        return static_cast<std::uint64_t>(i);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) throw DecodeError("expected a whole number");
        if (d < 0 || d >= 18446744073709551616.0) throw DecodeError("integer out of range");
        return static_cast<std::uint64_t>(d);
    }
    throw DecodeError("expected an integer");
}

double asNumber(const Value& value) {
    if (value.is_number_float()) return value.get<double>();
    if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
    throw DecodeError("expected a number");
}

bool asBoolean(const Value& value) {
    if (!value.is_boolean()) throw DecodeError("expected true or false");
    return value.get<bool>();
}

Uuid asUuid(const Value& value) {
    auto parsed = Uuid::parse(asString(value));
    if (!parsed) throw DecodeError("invalid UUID text");
    return *parsed;
}

Bytes asData(const Value& value) {
    auto decoded = base64Decode(asString(value));
    if (!decoded) throw DecodeError("invalid base64 text");
    return std::move(*decoded);
}

const Value& asArray(const Value& value) {
    if (!value.is_array()) throw DecodeError("expected an array");
    return value;
}

const Value& asObject(const Value& value) {
    if (!value.is_object()) throw DecodeError("expected an object");
    return value;
}

std::size_t arraySize(const Value& array) { return asArray(array).size(); }
const Value& arrayElement(const Value& array, std::size_t index) { return asArray(array).at(index); }
bool isNull(const Value& value) { return value.is_null(); }

Object::Object(const Value& value) : value_(&asObject(value)) {}

bool Object::contains(std::string_view key) const { return value_->find(std::string(key)) != value_->end(); }

const Value* Object::find(std::string_view key) const {
    auto it = value_->find(std::string(key));
    if (it == value_->end() || it->is_null()) return nullptr;
    return &*it;
}

bool Object::present(std::string_view key) const { return find(key) != nullptr; }

const Value& Object::at(std::string_view key) const {
    if (const Value* v = find(key)) return *v;
    throw DecodeError("missing key \"" + std::string(key) + "\"");
}

namespace {
template <class F>
auto keyed(std::string_view key, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const DecodeError& error) {
        throw DecodeError(std::string(key) + ": " + error.what());
    }
}
}  // namespace

std::string Object::string(std::string_view key) const {
    return keyed(key, [&] { return asString(at(key)); });
}
std::int64_t Object::integer(std::string_view key) const {
    return keyed(key, [&] { return asInteger(at(key)); });
}
std::uint64_t Object::unsignedInteger(std::string_view key) const {
    return keyed(key, [&] { return asUnsignedInteger(at(key)); });
}
double Object::number(std::string_view key) const {
    return keyed(key, [&] { return asNumber(at(key)); });
}
bool Object::boolean(std::string_view key) const {
    return keyed(key, [&] { return asBoolean(at(key)); });
}
Uuid Object::uuid(std::string_view key) const {
    return keyed(key, [&] { return asUuid(at(key)); });
}
Bytes Object::data(std::string_view key) const {
    return keyed(key, [&] { return asData(at(key)); });
}
const Value& Object::array(std::string_view key) const {
    return keyed(key, [&]() -> const Value& { return asArray(at(key)); });
}
Object Object::object(std::string_view key) const {
    return keyed(key, [&] { return Object(at(key)); });
}

std::optional<std::string> Object::optionalString(std::string_view key) const {
    if (const Value* v = find(key)) return keyed(key, [&] { return asString(*v); });
    return std::nullopt;
}
std::optional<std::int64_t> Object::optionalInteger(std::string_view key) const {
    if (const Value* v = find(key)) return keyed(key, [&] { return asInteger(*v); });
    return std::nullopt;
}
std::optional<double> Object::optionalNumber(std::string_view key) const {
    if (const Value* v = find(key)) return keyed(key, [&] { return asNumber(*v); });
    return std::nullopt;
}
std::optional<bool> Object::optionalBoolean(std::string_view key) const {
    if (const Value* v = find(key)) return keyed(key, [&] { return asBoolean(*v); });
    return std::nullopt;
}
std::optional<Uuid> Object::optionalUuid(std::string_view key) const {
    if (const Value* v = find(key)) return keyed(key, [&] { return asUuid(*v); });
    return std::nullopt;
}
std::optional<Bytes> Object::optionalData(std::string_view key) const {
    if (const Value* v = find(key)) return keyed(key, [&] { return asData(*v); });
    return std::nullopt;
}

}  // namespace mirelo::json
