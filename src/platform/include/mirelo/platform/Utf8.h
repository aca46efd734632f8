// The one strict UTF-8 step decoder, with the validity check and the encoder built on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirelo::utf8 {

struct Step {
    char32_t codePoint;
    std::size_t length;  // bytes consumed; 1 for an invalid byte
    bool valid;
};

// Decodes the code point at `i`; overlong forms, surrogates and values past U+10FFFF are invalid.
inline Step decodeAt(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1, true};
    std::size_t n;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return {0, 1, false};
    }
    if (i + n > s.size()) return {0, 1, false};
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return {0, 1, false};
        cp = (cp << 6) | (t & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0, 1, false};
    return {cp, n, true};
}

inline bool isValid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Step step = decodeAt(s, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

// The text with each byte that is not part of valid UTF-8 replaced by U+FFFD: a form every reader of
// text accepts, for display (the bytes themselves are lost).
inline std::string replacingInvalidBytes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Step step = decodeAt(s, i);
        if (step.valid) out.append(s.substr(i, step.length));
        else out += "\xEF\xBF\xBD";
        i += step.length;
    }
    return out;
}

// The text without one leading byte-order mark: text editors write one at the start of a file.
inline std::string_view withoutByteOrderMark(std::string_view s) {
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    return s;
}

// Appends a code point at most U+10FFFF (surrogates are never passed).
inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace mirelo::utf8
