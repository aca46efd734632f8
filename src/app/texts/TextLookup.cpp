// Finding and reading the text tables, and the preferred languages from the locale environment.
#include "mirelo/app/TextLookup.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

#include "mirelo/core/Json.h"
#include "mirelo/platform/AtomicFile.h"

#ifndef MIRELO_TEXTS_SOURCE_DIR
#define MIRELO_TEXTS_SOURCE_DIR ""
#endif

namespace mirelo::app {
namespace {

// Goes byte by byte through unsigned char, since std::tolower is undefined for a negative char.
// File stems and requested codes both pass through here, which is what makes the match between
// them ignore case.
std::string lowered(std::string_view text) {
    std::string result(text);
    for (auto& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// The link /proc/self/exe points at the running binary. When it cannot be read the result is none,
// and installed() goes on without that candidate.
std::optional<std::filesystem::path> executableFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return exe.parent_path();
}

std::map<std::string, std::filesystem::path> tablesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::filesystem::path> files;
    std::error_code error;
    // The error_code overloads keep an absent or unreadable folder from throwing: the loop ends
    // and the files gathered so far are returned, possibly none.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".json") continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        // The key is the lowercased stem, so "zh-Hant.json" is stored as "zh-hant". When two names
        // differ only in case, emplace keeps whichever the directory listed first.
        files.emplace(lowered(it->path().stem().string()), it->path());
    }
    return files;
}

// Reads one flat JSON object of strings, skipping values of other types. Failures give an empty
// table instead of an exception, and table() caches that too, so a broken file is not read again.
std::map<std::string, std::string> readTable(const std::filesystem::path& file) {
    std::map<std::string, std::string> table;
    try {
        const json::Value root = json::parse(platform::readTextFile(file));
        if (!root.is_object()) return table;
        for (const auto& [key, value] : root.items())
            if (value.is_string()) table.emplace(key, value.get<std::string>());
    } catch (...) {
        // Drops entries added before the failure, so a table is never half filled.
        table.clear();
    }
    return table;
}

}  // namespace

// Turns "ja_JP.UTF-8" into "ja-JP" and "de_DE@euro" into "de-DE"; an empty result means the locale
// names no language.
std::string bcp47FromLocale(std::string_view locale) {
    std::string_view name = locale;
    if (const auto cut = name.find_first_of(".@"); cut != std::string_view::npos) name = name.substr(0, cut);
    // Tested after the cut, so "C.UTF-8" counts as "C" as well.
    if (name.empty() || name == "C" || name == "POSIX") return {};
    std::string tag(name);
    for (auto& c : tag)
        if (c == '_') c = '-';
    return tag;
}

EnvironmentReader processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, so an empty LC_ALL still lets LC_MESSAGES or LANG
        // decide.
        if (!value || !*value) return std::nullopt;
        return std::string(value);
    };
}

// Most preferred first: the LANGUAGE entries in order, then one locale variable. LANGUAGE
// "ja:en_US" with LANG "en_US.UTF-8" gives "ja", "en-US", the repeat being dropped.
std::vector<std::string> preferredLanguages(const EnvironmentReader& environment) {
    std::vector<std::string> languages;
    auto add = [&](std::string_view locale) {
        std::string tag = bcp47FromLocale(locale);
        if (tag.empty()) return;
        for (const auto& existing : languages)
            if (existing == tag) return;
        languages.push_back(std::move(tag));
    };
    if (const auto list = environment("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            add(rest.substr(0, colon));
            // The last entry has no colon. Without this break, npos + 1 would wrap to 0 and the
            // loop would never end.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // The first variable that is set decides alone, even if its value is "C" and adds nothing.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const auto value = environment(name)) {
            add(*value);
            break;
        }
    }
    return languages;
}

// The first candidate holding at least one table wins whole; folders are not merged. If none does,
// files_ stays empty and lookups return their keys.
TextTables::TextTables(std::vector<std::filesystem::path> candidates) {
    for (const auto& candidate : candidates) {
        if (candidate.empty()) continue;
        auto files = tablesIn(candidate);
        if (files.empty()) continue;
        folder_ = candidate;
        files_ = std::move(files);
        break;
    }
}

std::shared_ptr<const TextTables> TextTables::installed() {
    // Searched once per process; the tables do not change while the program runs.
    static const std::shared_ptr<const TextTables> tables = [] {
        std::vector<std::filesystem::path> candidates;
        if (const auto folder = executableFolder()) candidates.push_back(*folder / ".." / "share" / "mirelo" / "texts");
        candidates.emplace_back(MIRELO_TEXTS_SOURCE_DIR);
        return std::make_shared<const TextTables>(std::move(candidates));
    }();
    return tables;
}

// Loads a table on first use. The returned pointer is used after the lock is released, so loaded_
// must keep its entries in place and must not drop or change them.
const std::map<std::string, std::string>* TextTables::table(std::string_view code) const {
    const auto file = files_.find(lowered(code));
    if (file == files_.end()) return nullptr;
    std::lock_guard guard(lock_);
    auto found = loaded_.find(file->first);
    if (found == loaded_.end()) found = loaded_.emplace(file->first, readTable(file->second)).first;
    return &found->second;
}

// An unknown code or key yields the key itself; no other language is tried here.
std::string TextTables::lookup(std::string_view code, std::string_view key) const {
    if (const auto* texts = table(code)) {
        const auto found = texts->find(std::string(key));
        if (found != texts->end()) return found->second;
    }
    return std::string(key);
}

// Looks for the key with the plural form appended: "files" with count 1 in "en" tries "files_one",
// then "files_other". If neither exists the bare key comes back, without the number.
std::string TextTables::lookupCount(std::string_view code, std::string_view key, long long count) const {
    const std::string base(key);
    const auto* texts = table(code);
    const auto find = [&](std::string_view form) -> const std::string* {
        if (!texts) return nullptr;
        const auto found = texts->find(base + "_" + std::string(form));
        return found == texts->end() ? nullptr : &found->second;
    };
    const std::string* text = find(pluralForm(code, count));
    if (!text) text = find("other");
    return text ? formatCount(*text, count) : base;
}

std::string_view pluralForm(std::string_view code, long long count) {
    // Only the part before the first hyphen matters, so "en-GB" is treated as "en".
    const std::string language = lowered(code.substr(0, code.find('-')));
    // Japanese and Chinese do not inflect for number; of the shipped languages only English has a singular.
    if (language == "en" && count == 1) return "one";
    return "other";
}

std::string formatCount(std::string_view format, long long count) {
    std::string text(format);
    // A plain search, not printf: only the first "%d" is replaced, and other percent signs in a
    // translation stay as they are.
    const auto at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

}  // namespace mirelo::app
