// The one JSON writer behind every stored document.
#include "mirelo/platform/JsonWriter.h"

#include <charconv>
#include <cmath>

#include "mirelo/platform/Base64.h"
#include "mirelo/platform/Utf8.h"

namespace mirelo::json {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes there are not valid UTF-8.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const utf8::Step step = utf8::decodeAt(s, i);
    return step.valid ? step.length : 0;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text, SlashForm slash, ForeignBytes bytes) {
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
            case '/': out += slash == SlashForm::escaped ? "\\/" : "/"; ++i; continue;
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
        if (n == 0 && bytes == ForeignBytes::replaced) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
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
    appendQuoted(out_, name, slash_, bytes_);
    out_.push_back(':');
    afterKey_ = true;
    return *this;
}
Writer& Writer::string(std::string_view text) {
    beforeValue();
    appendQuoted(out_, text, slash_, bytes_);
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
Writer& Writer::data(std::span<const std::uint8_t> bytes) { return string(base64Encode(bytes)); }
Writer& Writer::raw(std::string_view json) {
    beforeValue();
    out_ += json;
    return *this;
}

}  // namespace mirelo::json
