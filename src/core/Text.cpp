// Unicode trimming, lower-casing and composition of UTF-8 text, and the users' name rule.
#include "mirelo/core/Text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

#include "mirelo/core/Preset.h"
#include "mirelo/platform/Utf8.h"

namespace mirelo {
namespace {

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

// utf8proc_map allocates its result with malloc, so it must be released with free and not with
// delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

// Gives the byte length of the white space character at pos, and 0 at the end of the text, on
// malformed bytes or on any other character. Callers use 0 as their stop signal.
std::size_t whitespaceLengthAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const utf8::Step step = utf8::decodeAt(text, pos);
    return step.valid && isWhitespaceOrNewline(step.codePoint) ? step.length : 0;
}

// Tries each possible start before end and accepts a character only if it stops exactly there. For
// U+3000 the starts one and two bytes back hit continuation bytes, and the third matches.
std::size_t whitespaceLengthBefore(std::string_view text, std::size_t end) {
    // Separators are at most three bytes long in UTF-8.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length)
        if (whitespaceLengthAt(text, end - length) == length) return length;
    return 0;
}

// The result points into the caller's text and must not outlive it. Text of white space alone
// gives an empty view, since begin reaches the end first.
std::string_view trimmedWhitespaceView(std::string_view text) {
    std::size_t begin = 0;
    while (const std::size_t n = whitespaceLengthAt(text, begin)) begin += n;
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t n = whitespaceLengthBefore(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(begin, end - begin);
}

std::string trimmedWhitespace(std::string_view text) { return std::string(trimmedWhitespaceView(text)); }

// Maps one code point to one code point. The byte length can change, so the reserved size is only
// an estimate.
std::string unicodeLowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Step step = utf8::decodeAt(text, i);
        if (!step.valid) {
            out.push_back(text[i]);
        } else {
            utf8::append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(step.codePoint))));
        }
        i += step.length;
    }
    return out;
}

std::string canonicalComposed(std::string_view text) {
    if (text.empty()) return {};
    utf8proc_uint8_t* out = nullptr;
    const auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                     static_cast<utf8proc_ssize_t>(text.size()), &out, options);
    std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(out);
    if (length < 0 || !owned) return std::string(text);  // not UTF-8: compared byte for byte
    return std::string(reinterpret_cast<const char*>(owned.get()), static_cast<std::size_t>(length));
}

// Composes again after lowering because the lower-case text may hold pairs that now compose. Text
// that is not valid UTF-8 comes back unchanged.
std::string composedLowercase(std::string_view text) {
    if (!utf8::isValid(text)) return std::string(text);
    return canonicalComposed(unicodeLowercased(canonicalComposed(text)));
}

bool isValidFolderOrFileName(std::string_view trimmed) {
    if (trimmed.empty() || trimmed == "." || trimmed == "..") return false;
    // The explicit length of 3 keeps the NUL in the set; built from the literal alone, the view
    // would end before it.
    return trimmed.find_first_of(std::string_view("/:\0", 3)) == std::string_view::npos;
}

}  // namespace mirelo
