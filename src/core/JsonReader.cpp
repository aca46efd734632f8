// The strict JSON reader: one pass over the text, linear in its size, with a bounded nesting depth.
#include "mirelo/core/JsonReader.h"

#include "mirelo/platform/Utf8.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <locale.h>

namespace mirelo::json {
namespace {

// Deeper documents are refused before the recursion can exhaust the stack.
constexpr int maximumDepth = 512;

// strtod reads the decimal point of the current locale; stored numbers always use ".".
locale_t cLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Reader::Reader(std::string_view text) : text_(utf8::withoutByteOrderMark(text)) {}

bool Reader::atObject() {
    skipSpace();
    return peek() == '{';
}

void Reader::end() {
    skipSpace();
    if (position_ != text_.size()) fail("unexpected text after the document");
}

void Reader::fail(const std::string& what) const {
    throw DecodeError("invalid JSON: " + what + " at byte " + std::to_string(position_));
}

void Reader::skipSpace() {
    while (!atEnd()) {
        const char c = text_[position_];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++position_;
    }
}

void Reader::expectWord(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) fail("unknown literal");
    position_ += word.size();
}

Value Reader::value() {
    skipSpace();
    if (atEnd()) fail("unexpected end of text");
    switch (text_[position_]) {
        case '{': return readObject();
        case '[': return readArray();
        case '"': return Value(readString());
        case 't': expectWord("true"); return Value(true);
        case 'f': expectWord("false"); return Value(false);
        case 'n': expectWord("null"); return Value(nullptr);
        default: return readNumber();
    }
}

void Reader::members(void (*member)(void*, std::string&&), void* callable) {
    skipSpace();
    if (peek() != '{') throw DecodeError("expected an object");
    readItems('}', [&] {
        if (peek() != '"') fail("expected a key");
        std::string key = readString();
        skipSpace();
        if (peek() != ':') fail("expected ':'");
        ++position_;
        member(callable, std::move(key));
    });
}

Value Reader::readObject() {
    Value value = Value::object();
    auto& members = value.get_ref<Value::object_t&>();
    object([&](std::string&& key) {
        // Stored objects are mostly in key order (the writer's maps): a key after the last one goes
        // in at the end without a search. A repeated key keeps its last value.
        if (members.empty() || members.rbegin()->first < key)
            members.emplace_hint(members.end(), std::move(key), this->value());
        else
            members.insert_or_assign(std::move(key), this->value());
    });
    return value;
}

Value Reader::readArray() {
    Value value = Value::array();
    auto& elements = value.get_ref<Value::array_t&>();
    readItems(']', [&] { elements.push_back(this->value()); });
    return value;
}

// The comma-separated items of the object or array that opens at the current position, each read by
// readItem, up to the closing bracket.
template <class ReadItem>
void Reader::readItems(char close, ReadItem&& readItem) {
    if (++depth_ > maximumDepth) throw DecodeError("nesting too deep");
    ++position_;
    skipSpace();
    if (peek() == close) {
        ++position_;
        --depth_;
        return;
    }
    for (;;) {
        skipSpace();
        readItem();
        skipSpace();
        const char c = peek();
        ++position_;
        if (c == close) break;
        if (c != ',') fail(std::string("expected ',' or '") + close + "'");
    }
    --depth_;
}

unsigned Reader::readHex4() {
    if (position_ + 4 > text_.size()) fail("short \\u escape");
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = text_[position_++];
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
        else fail("invalid \\u escape");
    }
    return value;
}

void Reader::readUnicodeEscape(std::string& out) {
    const unsigned unit = readHex4();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (text_.substr(position_, 2) != "\\u") fail("unpaired surrogate");
        position_ += 2;
        const unsigned low = readHex4();
        if (low < 0xDC00 || low > 0xDFFF) fail("unpaired surrogate");
        utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // A lone U+DC80…U+DCFF is how the writer keeps a byte that is not UTF-8 (see appendQuoted).
        if (unit < 0xDC80 || unit > 0xDCFF) fail("unpaired surrogate");
        out.push_back(static_cast<char>(unit - 0xDC00));
        return;
    }
    utf8::append(out, unit);
}

std::string Reader::readString() {
    ++position_;  // the opening quote
    std::string out;
    // The closing quote is at or after the next '"': one allocation for most strings.
    if (const std::size_t quote = text_.find('"', position_); quote != std::string_view::npos)
        out.reserve(quote - position_);
    for (;;) {
        // Copy the plain run up to the next quote, backslash or non-ASCII byte in one step.
        const std::size_t start = position_;
        while (!atEnd()) {
            const unsigned char c = static_cast<unsigned char>(text_[position_]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++position_;
        }
        out.append(text_.substr(start, position_ - start));
        if (atEnd()) fail("unterminated string");
        const unsigned char c = static_cast<unsigned char>(text_[position_]);
        if (c == '"') {
            ++position_;
            return out;
        }
        if (c < 0x20) fail("control character in string");
        if (c >= 0x80) {
            const utf8::Step step = utf8::decodeAt(text_, position_);
            if (!step.valid) fail("text is not UTF-8");
            out.append(text_.substr(position_, step.length));
            position_ += step.length;
            continue;
        }
        ++position_;  // the backslash
        if (atEnd()) fail("unterminated string");
        const char escape = text_[position_++];
        switch (escape) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': readUnicodeEscape(out); break;
            default: fail("invalid escape");
        }
    }
}

Value Reader::readNumber() {
    const std::size_t start = position_;
    const bool negative = peek() == '-';
    if (negative) ++position_;
    if (peek() == '0') {
        ++position_;
    } else if (isDigit(peek())) {
        while (isDigit(peek())) ++position_;
    } else {
        fail("unexpected character");
    }
    bool integral = true;
    if (peek() == '.') {
        integral = false;
        ++position_;
        if (!isDigit(peek())) fail("expected a digit");
        while (isDigit(peek())) ++position_;
    }
    if (peek() == 'e' || peek() == 'E') {
        integral = false;
        ++position_;
        if (peek() == '+' || peek() == '-') ++position_;
        if (!isDigit(peek())) fail("expected a digit");
        while (isDigit(peek())) ++position_;
    }
    const std::string_view token = text_.substr(start, position_ - start);
    if (integral) {
        // Whole numbers stay integers while they fit, unsigned unless negative; larger ones are doubles.
        if (negative) {
            std::int64_t n = 0;
            const auto result = std::from_chars(token.data(), token.data() + token.size(), n);
            if (result.ec == std::errc()) return Value(n);
        } else {
            std::uint64_t n = 0;
            const auto result = std::from_chars(token.data(), token.data() + token.size(), n);
            if (result.ec == std::errc()) return Value(n);
        }
    }
    // from_chars reads the token as the grammar above took it, correctly rounded; strtod decides
    // where it does not (out of range, where strtod's rounding to zero or infinity is the rule).
    double parsed = 0;
    if (std::from_chars(token.data(), token.data() + token.size(), parsed).ec == std::errc()) return Value(parsed);
    // strtod needs a terminated copy; stored numbers are short, so it is kept on the stack.
    char small[64];
    std::string large;
    const char* terminated = small;
    if (token.size() < sizeof small) {
        token.copy(small, token.size());
        small[token.size()] = '\0';
    } else {
        large.assign(token);
        terminated = large.c_str();
    }
    const double d = ::strtod_l(terminated, nullptr, cLocale());
    if (!std::isfinite(d)) fail("number out of range");
    return Value(d);
}

// A stored document may begin with one byte-order mark (a text editor wrote it); a second is an error.
Value parse(std::string_view text) {
    Reader reader(text);
    Value value = reader.value();
    reader.end();
    return value;
}

}  // namespace mirelo::json
