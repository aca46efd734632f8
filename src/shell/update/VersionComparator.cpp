// Version comparison by runs: numbers compare by value, letters by text, and a pre-release run sorts
// before the end of the string ("2.0b1" < "2.0"), while more numbers sort after it ("2.0" < "2.0.1").
#include "mirelo/update/VersionComparator.h"

#include <cctype>
#include <string>
#include <vector>

namespace mirelo::update {
namespace {

enum class RunKind { number, letters, separator };

struct Run {
    RunKind kind;
    std::string text;
};

RunKind kindOf(char c) {
    if (std::isdigit(static_cast<unsigned char>(c))) return RunKind::number;
    if (c == '.' || c == '-' || c == '_' || c == '+' || c == ' ') return RunKind::separator;
    return RunKind::letters;
}

std::vector<Run> runs(std::string_view version) {
    std::vector<Run> result;
    for (char c : version) {
        const RunKind kind = kindOf(c);
        if (kind != RunKind::separator && !result.empty() && result.back().kind == kind) {
            result.back().text.push_back(c);
        } else if (kind == RunKind::separator) {
            result.push_back({kind, "."});
        } else {
            result.push_back({kind, std::string(1, c)});
        }
    }
    return result;
}

int compareNumbers(std::string a, std::string b) {
    a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
    b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// How a version that goes on with `run` compares with one that has ended.
int continuationOrder(const Run& run) { return run.kind == RunKind::letters ? -1 : 1; }

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    const auto left = runs(a);
    const auto right = runs(b);
    std::size_t i = 0;
    for (; i < left.size() && i < right.size(); ++i) {
        const Run& l = left[i];
        const Run& r = right[i];
        if (l.kind == r.kind) {
            if (l.kind == RunKind::number) {
                if (const int order = compareNumbers(l.text, r.text)) return order;
            } else if (l.kind == RunKind::letters) {
                if (const int order = l.text.compare(r.text)) return order < 0 ? -1 : 1;
            }
            continue;
        }
        // Different kinds at the same place: a number is newer than letters ("1.0.1" > "1.0b");
        // a separator followed by a number is newer than letters, too.
        if (l.kind == RunKind::letters) return -1;
        if (r.kind == RunKind::letters) return 1;
        // number against separator: "1.0" against "10"? lengths differ in structure; the number wins.
        return l.kind == RunKind::number ? 1 : -1;
    }
    if (i < left.size()) {
        // Skip a trailing separator before deciding.
        std::size_t j = i;
        while (j < left.size() && left[j].kind == RunKind::separator) ++j;
        return j < left.size() ? continuationOrder(left[j]) : 0;
    }
    if (i < right.size()) {
        std::size_t j = i;
        while (j < right.size() && right[j].kind == RunKind::separator) ++j;
        return j < right.size() ? -continuationOrder(right[j]) : 0;
    }
    return 0;
}

}  // namespace mirelo::update
