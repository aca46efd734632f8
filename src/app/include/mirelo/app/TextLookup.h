// The installed text tables (one JSON file of key → text per language) and the user's preferred languages.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::app {

// A POSIX locale name as a BCP-47 tag: "zh_CN.UTF-8" → "zh-CN", "ja_JP@x" → "ja-JP". Empty for "C",
// "POSIX" and empty text.
std::string bcp47FromLocale(std::string_view locale);

using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;
EnvironmentReader processEnvironment();

// The desktop's language order: the LANGUAGE list first, then the first of LC_ALL, LC_MESSAGES and LANG
// that is set, each as BCP-47.
std::vector<std::string> preferredLanguages(const EnvironmentReader& environment = processEnvironment());

// A folder of "<code>.json" tables. Tables are read once and kept; a missing or damaged table reads as
// empty, so every lookup falls back to the key.
class TextTables {
public:
    // The first folder of `candidates` that holds any table is used.
    explicit TextTables(std::vector<std::filesystem::path> candidates);

    // <executable folder>/../share/mirelo/texts, then the source tree's resources/texts.
    static std::shared_ptr<const TextTables> installed();

    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    // The text for `key` in the table whose name matches `code` without regard to case; the key itself otherwise.
    std::string lookup(std::string_view code, std::string_view key) const;
    // A whole sentence for `count` things: the table's "<key>_one" or "<key>_other" form for the language,
    // with "%d" replaced by the count. A language without a singular has only the other form; a missing one
    // form falls back to the other, a missing other form to the key.
    std::string lookupCount(std::string_view code, std::string_view key, long long count) const;

private:
    const std::map<std::string, std::string>* table(std::string_view code) const;

    std::optional<std::filesystem::path> folder_;
    std::map<std::string, std::filesystem::path> files_;  // lower-cased code → file
    mutable std::mutex lock_;
    mutable std::map<std::string, std::map<std::string, std::string>> loaded_;
};

// Replaces the first "%d" of a table's text with the number; the text is never used as a printf format.
std::string formatCount(std::string_view format, long long count);

// The plural form a count takes in a language: "one" or "other". English has both; Japanese and Chinese
// have only "other".
std::string_view pluralForm(std::string_view code, long long count);

}  // namespace mirelo::app
