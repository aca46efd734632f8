// Unicode white space as the text functions trim it, and ASCII case folding.
#include "TextRules.h"

#include <cstdint>

namespace mirelo::svg {
namespace {

bool isSpaceCodePoint(std::uint32_t c) {
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 sequence; returns its length, or 0 when it is not well formed.
std::size_t decodeAt(std::string_view text, std::size_t pos, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || pos + length > text.size()) return 0;
    codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(pos + i) & 0x3F);
    }
    return length;
}

}  // namespace

std::size_t spaceLengthAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    std::uint32_t c = 0;
    const std::size_t length = decodeAt(text, pos, c);
    return length != 0 && isSpaceCodePoint(c) ? length : 0;
}

std::size_t spaceLengthBefore(std::string_view text, std::size_t end) {
    // Separators are at most three bytes long in UTF-8.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        if (spaceLengthAt(text, end - length) == length) return length;
    }
    return 0;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (const std::size_t n = spaceLengthAt(text, begin)) begin += n;
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t n = spaceLengthBefore(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text) {
    return trimmed(text).empty();
}

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

bool isValidUTF8(std::span<const unsigned char> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t min = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
            min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            min = 0x10000;
        } else
            return false;
        if (i + length > bytes.size()) return false;
        std::uint32_t c = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (bytes[i + k] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace mirelo::svg
