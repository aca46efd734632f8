// The one Unicode text routine set: white space and line breaks, lower-casing and canonical composition.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirelo {

// Length in bytes of the white space or line break (Unicode separators included) starting at `pos`, or 0;
// bytes that are not UTF-8 are never white space.
std::size_t whitespaceLengthAt(std::string_view text, std::size_t pos);
// Length in bytes of the white space or line break ending just before `end`, or 0.
std::size_t whitespaceLengthBefore(std::string_view text, std::size_t end);
// Without leading and trailing white space and line breaks: a view into `text`, or a copy.
std::string_view trimmedWhitespaceView(std::string_view text);
std::string trimmedWhitespace(std::string_view text);

// Locale-independent Unicode lower-casing of UTF-8 text; bytes that are not UTF-8 are kept as they are.
std::string unicodeLowercased(std::string_view text);
// Unicode canonical composition (NFC), so that canonically equivalent texts compare equal as bytes;
// text that is not UTF-8 is returned unchanged.
std::string canonicalComposed(std::string_view text);
// The composed form, lower-cased code point by code point, composed again; text that is not UTF-8 is
// returned unchanged, so it compares byte for byte.
std::string composedLowercase(std::string_view text);

// The value of one hexadecimal digit of either case, or -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace mirelo
