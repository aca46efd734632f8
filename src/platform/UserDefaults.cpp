// The user-defaults file: its JSON form, the typed readings and the locked per-key write.
#include "mirelo/platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>

#include "DefaultsText.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/platform/Base64.h"
#include "mirelo/platform/DataDirectory.h"
#include "mirelo/platform/LocalStateLock.h"

namespace mirelo::platform {
namespace {

// Keys in a map, not in insertion order: an insertion-ordered object looks each key up linearly, so a
// file of many keys would take the square of its size to read.
using Json = nlohmann::json;
using ByteVector = std::vector<std::uint8_t>;

// The file is ours, but a damaged or planted one must not make us allocate without bound.
constexpr std::uintmax_t maximumFileSize = 16u * 1024 * 1024;
// Data values are stored as {"data": "<base64>"}; JSON has no byte strings of its own.
constexpr const char* dataTag = "data";

std::optional<DefaultsValue> fromJson(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return DefaultsValue(value.get<bool>());
        case Json::value_t::number_integer: return DefaultsValue(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return DefaultsValue(static_cast<std::int64_t>(n));
            return DefaultsValue(static_cast<double>(n));
        }
        case Json::value_t::number_float: return DefaultsValue(value.get<double>());
        case Json::value_t::string: return DefaultsValue(value.get<std::string>());
        case Json::value_t::object:
            if (value.size() == 1 && value.contains(dataTag) && value[dataTag].is_string()) {
                if (auto bytes = base64Decode(value[dataTag].get_ref<const std::string&>()))
                    return DefaultsValue(std::move(*bytes));
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

Json toJson(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>) {
                if (!std::isfinite(v)) throw UserDefaultsError("a stored number must be finite");
                return Json(v);
            } else if constexpr (std::is_same_v<T, ByteVector>) {
                Json tagged = Json::object();
                tagged[dataTag] = base64Encode(v);
                return tagged;
            } else {
                return Json(v);
            }
        },
        value);
}

// What reading the file found: its object, and whether a file was there that holds no JSON object.
struct Document {
    Json object = Json::object();
    bool damaged = false;
};

Document loadDocument(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return {};
    if (size > maximumFileSize) return {Json::object(), true};
    std::string text;
    try {
        text = readTextFile(file);
    } catch (const std::exception&) {
        return {};
    }
    // An empty file (cut short before anything was written) holds nothing worth keeping.
    if (text.empty()) return {};
    Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return {Json::object(), true};
    return {std::move(document), false};
}

// The whole document, or an empty object when the file is missing, too large or not a JSON object.
Json readDocument(const std::filesystem::path& file) { return loadDocument(file).object; }

std::string utcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Renames `from` to `to` only when nothing is at `to`; false when something is.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw std::filesystem::filesystem_error("rename", from, to, std::error_code(errno, std::generic_category()));
    // A file system without the no-replace rename: a hard link fails the same way on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throw std::filesystem::filesystem_error("link", from, to, std::error_code(errno, std::generic_category()));
    }
    ::unlink(from.c_str());
    return true;
}

// Keeps a damaged file under a name of its own, so that writing a new one loses nothing.
void moveDamagedAside(const std::filesystem::path& file) {
    const std::string base = file.string() + ".damaged-" + utcTimestamp();
    std::filesystem::path aside = base;
    for (int counter = 2; !renameWithoutReplacing(file, aside); ++counter) {
        if (counter > 1000) throw UserDefaultsError("cannot keep the damaged settings file " + file.string());
        aside = base + "-" + std::to_string(counter);
    }
    std::fprintf(stderr, "mirelo: the settings file %s could not be read; it was kept as %s and new settings were written.\n",
                 file.c_str(), aside.c_str());
}

std::optional<DefaultsValue> storedValue(const Json& document, std::string_view key) {
    const auto found = document.find(std::string(key));
    if (found == document.end()) return std::nullopt;
    return fromJson(*found);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool booleanReading(const DefaultsValue& value) {
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i != 0;
    if (const auto* d = std::get_if<double>(&value)) return *d != 0 && !std::isnan(*d);
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::size_t i = 0;
        while (i < s->size() && isSpace((*s)[i])) ++i;
        if (i < s->size() && ((*s)[i] == '+' || (*s)[i] == '-')) ++i;
        while (i < s->size() && (*s)[i] == '0') ++i;
        if (i == s->size()) return false;
        const char c = (*s)[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    return false;
}

std::int64_t integerReading(const DefaultsValue& value) {
    constexpr auto maximum = std::numeric_limits<std::int64_t>::max();
    constexpr auto minimum = std::numeric_limits<std::int64_t>::min();
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) {
        if (std::isnan(*d)) return 0;
        if (*d >= 9.2233720368547758e18) return maximum;
        if (*d <= -9.2233720368547758e18) return minimum;
        return static_cast<std::int64_t>(*d);
    }
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::size_t i = 0;
        while (i < s->size() && isSpace((*s)[i])) ++i;
        bool negative = false;
        if (i < s->size() && ((*s)[i] == '+' || (*s)[i] == '-')) negative = (*s)[i++] == '-';
        // Accumulate as a negative number so that the minimum itself is reachable; saturate on overflow.
        std::int64_t n = 0;
        for (; i < s->size() && std::isdigit(static_cast<unsigned char>((*s)[i])); ++i) {
            const int digit = (*s)[i] - '0';
            if (n < (minimum + digit) / 10) return negative ? minimum : maximum;
            n = n * 10 - digit;
        }
        if (negative) return n;
        return n == minimum ? maximum : -n;
    }
    return 0;
}

UserDefaults UserDefaults::standard() { return UserDefaults(configDirectory() / "defaults.json"); }

std::optional<DefaultsValue> UserDefaults::object(std::string_view key) const {
    return storedValue(readDocument(file_), key);
}

std::map<std::string, DefaultsValue> UserDefaults::dictionary() const {
    std::map<std::string, DefaultsValue> result;
    const Json document = readDocument(file_);
    for (const auto& [key, value] : document.items())
        if (auto typed = fromJson(value)) result.emplace(key, std::move(*typed));
    return result;
}

bool UserDefaults::boolean(std::string_view key) const {
    const auto value = object(key);
    return value && booleanReading(*value);
}

std::int64_t UserDefaults::integer(std::string_view key) const {
    const auto value = object(key);
    return value ? integerReading(*value) : 0;
}

std::optional<std::vector<std::uint8_t>> UserDefaults::data(std::string_view key) const {
    auto value = object(key);
    if (auto* bytes = value ? std::get_if<ByteVector>(&*value) : nullptr) return std::move(*bytes);
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto value = object(key);
    if (auto* text = value ? std::get_if<std::string>(&*value) : nullptr) return std::move(*text);
    return std::nullopt;
}

void UserDefaults::set(std::string_view key, const DefaultsValue& value) const { change({{std::string(key), value}}); }

void UserDefaults::set(const std::vector<std::pair<std::string, DefaultsValue>>& values) const {
    std::vector<Change> changes;
    changes.reserve(values.size());
    for (const auto& [key, value] : values) changes.emplace_back(key, value);
    change(changes);
}

void UserDefaults::remove(std::string_view key) const { change({{std::string(key), std::nullopt}}); }

void UserDefaults::change(const std::vector<Change>& changes) const {
    if (changes.empty()) return;
    // Encode before taking the lock, so a refused value never touches the file.
    std::vector<std::optional<Json>> encoded;
    for (const auto& [key, value] : changes) encoded.push_back(value ? std::optional<Json>(toJson(*value)) : std::nullopt);
    const std::string& firstKey = changes.front().first;
    try {
        LocalStateLock lock(file_.string() + ".lock");
        lock.withLock([&] {
            Document document = loadDocument(file_);
            bool changed = false;
            for (std::size_t i = 0; i < changes.size(); ++i) {
                if (encoded[i]) {
                    document.object[changes[i].first] = *encoded[i];
                    changed = true;
                } else if (const auto found = document.object.find(changes[i].first); found != document.object.end()) {
                    document.object.erase(found);
                    changed = true;
                }
            }
            if (!changed) return;
            // Serialise first: a value the file cannot hold leaves the damaged file where it is.
            std::string text = defaultsText(document.object);
            if (document.damaged) moveDamagedAside(file_);
            writeFileAtomically(file_, text);
        });
    } catch (const UserDefaultsError&) {
        throw;
    } catch (const std::exception& error) {
        throw UserDefaultsError(std::string("cannot store \"") + firstKey + "\": " + error.what());
    }
}

}  // namespace mirelo::platform
