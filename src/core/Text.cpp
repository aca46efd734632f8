// Unicode trimming and lower-casing of UTF-8 text, and the users' name rule.
#include <cstdlib>
#include <utf8proc.h>

#include "mirelo/core/Preset.h"
#include "Utf8.h"

namespace mirelo {
namespace {

using Decoded = utf8::Step;
using utf8::decodeAt;

using utf8::encode;

// White space and line breaks: U+0009–U+000D, U+0085 and the separators (category Z).
bool isWhitespaceOrNewline(char32_t cp) {
    if (cp >= 0x09 && cp <= 0x0D) return true;
    switch (cp) {
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace

std::string trimmedWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        Decoded d = decodeAt(text, begin);
        if (!d.valid || !isWhitespaceOrNewline(d.codePoint)) break;
        begin += d.length;
    }
    std::size_t lastKept = begin;
    for (std::size_t i = begin; i < text.size();) {
        Decoded d = decodeAt(text, i);
        i += d.length;
        if (!d.valid || !isWhitespaceOrNewline(d.codePoint)) lastKept = i;
    }
    return std::string(text.substr(begin, lastKept - begin));
}

std::string unicodeLowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decodeAt(text, i);
        if (!d.valid) {
            out.push_back(text[i]);
        } else {
            encode(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(d.codePoint))));
        }
        i += d.length;
    }
    return out;
}

std::string canonicalComposed(std::string_view text) {
    std::string copy(text);
    utf8proc_uint8_t* composed = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(copy.c_str()));
    if (!composed) return copy;  // not UTF-8: compared byte for byte
    std::string result(reinterpret_cast<const char*>(composed));
    std::free(composed);
    return result;
}

bool isValidFolderOrFileName(std::string_view trimmed) {
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return false;
    return trimmed.find_first_of(std::string_view("/:\0", 3)) == std::string_view::npos;
}

}  // namespace mirelo
