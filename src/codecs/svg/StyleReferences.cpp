// A linear scanner for url() references in style text.
#include "StyleReferences.h"

#include "TextRules.h"

#include <optional>

namespace mirelo::svg {
namespace {

// The pattern's \s: ASCII white space.
bool isPatternSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isQuote(char c) {
    return c == '\'' || c == '"';
}

struct Match {
    std::size_t groupBegin;
    std::size_t groupEnd;
    std::size_t end;
};

// Where the reference run starting at a position ends (the next ")" or quote). Start positions only grow,
// so the last answer is reused until it is passed: the whole scan stays linear.
class RunEnds {
public:
    explicit RunEnds(std::string_view text) : text_(text) {}
    std::size_t from(std::size_t begin) {
        if (!known_ || begin > end_) {
            end_ = begin;
            while (end_ < text_.size() && text_[end_] != ')' && !isQuote(text_[end_])) ++end_;
            known_ = true;
        }
        return end_;
    }

private:
    std::string_view text_;
    std::size_t end_ = 0;
    bool known_ = false;
};

// The reference run from `begin` and the closing part ['"]?\s*\) after it; shortening the run can never
// help, so the greedy run is the only one to try.
std::optional<Match> matchGroupAt(std::string_view text, std::size_t begin, std::size_t run) {
    if (run == begin) return std::nullopt;
    std::size_t tail = run;
    if (tail < text.size() && isQuote(text[tail])) ++tail;
    while (tail < text.size() && isPatternSpace(text[tail])) ++tail;
    if (tail < text.size() && text[tail] == ')') return Match{begin, run, tail + 1};
    return std::nullopt;
}

// Tries the pattern right after "url(" in the order a backtracking matcher would.
std::optional<Match> matchAfterOpening(std::string_view text, std::size_t open, RunEnds& runEnds) {
    std::size_t spaces = open;
    while (spaces < text.size() && isPatternSpace(text[spaces])) ++spaces;
    if (spaces < text.size() && isQuote(text[spaces])) {
        if (auto match = matchGroupAt(text, spaces + 1, runEnds.from(spaces + 1))) return match;
        // Giving white space back to the run: the run then stops at the quote.
        if (spaces > open) return matchGroupAt(text, spaces - 1, spaces);
        return std::nullopt;
    }
    return matchGroupAt(text, spaces, runEnds.from(spaces));
}

bool isPropertyNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The name before the ":" that the value starting at `at` follows, when there is one.
std::string propertyBefore(std::string_view text, std::size_t at) {
    while (at > 0 && isPatternSpace(text[at - 1])) --at;
    if (at == 0 || text[at - 1] != ':') return {};
    --at;
    while (at > 0 && isPatternSpace(text[at - 1])) --at;
    const std::size_t end = at;
    while (at > 0 && isPropertyNameCharacter(text[at - 1])) --at;
    return asciiLowered(text.substr(at, end - at));
}

}  // namespace

std::vector<StyleReference> styleURLReferences(std::string_view text) {
    std::vector<StyleReference> references;
    RunEnds runEnds(text);
    std::size_t pos = 0;
    while (pos + 4 <= text.size()) {
        if (!startsWithNoCase(text.substr(pos), "url(")) {
            ++pos;
            continue;
        }
        if (auto match = matchAfterOpening(text, pos + 4, runEnds)) {
            const std::string_view group = text.substr(match->groupBegin, match->groupEnd - match->groupBegin);
            references.push_back({std::string(trimmedWhitespaceView(group)), propertyBefore(text, pos)});
            pos = match->end;
        } else {
            ++pos;
        }
    }
    return references;
}

}  // namespace mirelo::svg
