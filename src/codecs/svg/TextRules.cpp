// Blank text and ASCII case folding.
#include "TextRules.h"

namespace mirelo::svg {

// Tests for blank text with core's Unicode trimming, while case folding touches only the bytes A
// to Z, so UTF-8 sequences pass through unchanged.
bool isBlank(std::string_view text) { return trimmedWhitespaceView(text).empty(); }

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only `text` is folded, so a capital in `lowerPrefix` can never match.
bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

}  // namespace mirelo::svg
