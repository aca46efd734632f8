// Shortening colours, numbers, inline styles and path data, with hand-written scanners (linear time).
#include "TextCompaction.h"

#include "TextRules.h"

#include <vector>

namespace mirelo::svg {
namespace {

// Scans attribute text from left to right and builds a shorter spelling, giving back the original
// text when the input does not have the expected form. `compactStyle` passes each value through
// `compactColor` and then `compactScalar`, while `compactScalar` and `compactPath` measure a
// number with `numberLengthAt` and rewrite it with `compactNumber`. Exponents are understood in
// paths alone. `shorterOf` has the last word in scalars, styles and paths, so a rewrite that saves
// nothing is discarded.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length of [+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+) at `pos`, or 0.
std::size_t numberLengthAt(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digitsBegin = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // A trailing point belongs to the number, so "12." has length 3, while "1.5.5" stops after
    // "1.5" and leaves ".5" for the next call.
    if (i > digitsBegin) {
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && isDigit(text[i])) ++i;
        }
        return i - pos;
    }
    // Without leading digits the point needs a digit after it: ".5" has length 2, "." and "-" have
    // 0.
    if (i < text.size() && text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])) {
        i += 2;
        while (i < text.size() && isDigit(text[i])) ++i;
        return i - pos;
    }
    return 0;
}

// Length of an exponent [eE][+-]?[0-9]+ at `pos`, or 0.
std::size_t exponentLengthAt(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    if (i >= text.size() || (text[i] != 'e' && text[i] != 'E')) return 0;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digitsBegin = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // An "e" without digits is no exponent: "e-" gives 0.
    return i > digitsBegin ? i - pos : 0;
}

bool isPathCommand(char c) {
    switch (c) {
        case 'M':
        case 'm':
        case 'Z':
        case 'z':
        case 'L':
        case 'l':
        case 'H':
        case 'h':
        case 'V':
        case 'v':
        case 'C':
        case 'c':
        case 'S':
        case 's':
        case 'Q':
        case 'q':
        case 'T':
        case 't': return true;
        default: return false;
    }
}

std::string shorterOf(std::string candidate, std::string_view original) {
    // On equal length the original wins, so lower-casing alone does not alter a style.
    return candidate.size() < original.size() ? candidate : std::string(original);
}

}  // namespace

std::string compactNumber(std::string_view number) {
    std::string out(number);
    if (!out.empty() && out.front() == '+') out.erase(0, 1);
    // Zeros are stripped only behind a point, so "100" stays while "1.500" becomes "1.5" and
    // "10.0" becomes "10".
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    if (out.starts_with("0.")) {
        out.erase(0, 1);
    } else if (out.starts_with("-0.")) {
        out.erase(1, 1);
    }
    // What is left of a zero: ".0" shrinks to nothing, "-.0" to "-" and "-0.0" to "-0".
    if (out.empty() || out == "-" || out == "-0") out = "0";
    return out;
}

std::string compactColor(std::string_view text) {
    const std::string_view color = trimmedWhitespaceView(text);
    if (color.size() != 7 || color[0] != '#') return std::string(text);
    for (std::size_t i = 1; i < 7; ++i) {
        if (!isHexDigit(color[i])) return std::string(text);
    }
    std::string out = asciiLowered(color);
    // "#FFAA00" gives "#fa0"; "#12AB34" does not pair up and is just lower-cased.
    if (out[1] == out[2] && out[3] == out[4] && out[5] == out[6]) return {'#', out[1], out[3], out[5]};
    return out;
}

std::string compactScalar(std::string_view text) {
    const std::string_view value = trimmedWhitespaceView(text);
    const std::size_t numberLength = numberLengthAt(value, 0);
    if (numberLength == 0) return std::string(text);
    // Whatever follows the number must look like a unit. "1e-3" and "1 2" fail here and come back
    // unchanged.
    for (std::size_t i = numberLength; i < value.size(); ++i) {
        if (!isLetter(value[i]) && value[i] != '%') return std::string(text);
    }
    const std::string number = compactNumber(value.substr(0, numberLength));
    std::string result = number == "0" ? number : number + std::string(value.substr(numberLength));
    return shorterOf(std::move(result), text);
}

std::string compactStyle(std::string_view text) {
    // Quoted text, blocks and data URLs may hold ";" or ":" that separate nothing, so such a style
    // is not split.
    if (text.find("data:") != std::string_view::npos || text.find_first_of("\"'{") != std::string_view::npos) {
        return std::string(text);
    }
    std::string joined;
    std::size_t begin = 0;
    // The last piece ends at `text.size()`, which puts `begin` one past it and ends the loop; an
    // empty text makes one pass.
    while (begin <= text.size()) {
        std::size_t end = text.find(';', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(begin, end - begin);
        begin = end + 1;
        if (piece.empty()) continue;
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos) return std::string(text);
        const std::string_view name = trimmedWhitespaceView(piece.substr(0, colon));
        const std::string_view value = trimmedWhitespaceView(piece.substr(colon + 1));
        if (name.empty() || value.empty()) return std::string(text);
        if (!joined.empty()) joined.push_back(';');
        joined.append(name);
        joined.push_back(':');
        // "fill: #FF0000; stroke-width: 1.50px;" ends as "fill:#f00;stroke-width:1.5px".
        joined += compactScalar(compactColor(value));
    }
    return shorterOf(std::move(joined), text);
}

std::string compactPath(std::string_view text) {
    // Arc flags may be written without separators, as in "0 0110", where the number scanner would
    // read the flags and a coordinate as one number.
    if (text.find_first_of("aA") != std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // Stays set across skipped separators, so two numbers still get a space between them: "M 10.0,
    // -0.50 L 5 5" becomes "M10-.5L5 5", where the minus sign already separates.
    bool previousWasNumber = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (isPathCommand(c)) {
            out.push_back(c);
            previousWasNumber = false;
            ++pos;
            continue;
        }
        if (const std::size_t mantissaLength = numberLengthAt(text, pos)) {
            const std::size_t exponentLength = exponentLengthAt(text, pos + mantissaLength);
            const std::string mantissa = compactNumber(text.substr(pos, mantissaLength));
            // Decided on the rewritten number: "-0" becomes "0" and must not run into its neighbour.
            if (previousWasNumber && mantissa.front() != '-') out.push_back(' ');
            out += mantissa;
            if (exponentLength != 0) {
                out.push_back('e');
                for (std::size_t i = pos + mantissaLength + 1; i < pos + mantissaLength + exponentLength; ++i) {
                    out.push_back(lower(text[i]));
                }
            }
            previousWasNumber = true;
            pos += mantissaLength + exponentLength;
            continue;
        }
        if (c == ',') {
            ++pos;
        } else if (const std::size_t space = whitespaceLengthAt(text, pos)) {
            pos += space;
        } else {
            // Unknown characters, including a sign or point with no digits, abandon the rewrite
            // rather than lose data.
            return std::string(text);
        }
    }
    return shorterOf(std::move(out), text);
}

}  // namespace mirelo::svg
