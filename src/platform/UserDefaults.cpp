// The user-defaults file: its JSON form, the typed readings and the locked per-key write.
#include "mirelo/platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <array>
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

using Json = nlohmann::ordered_json;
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

// The whole document, or an empty object when the file is missing, too large or not a JSON object.
Json readDocument(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > maximumFileSize) return Json::object();
    std::string text;
    try {
        text = readTextFile(file);
    } catch (const std::exception&) {
        return Json::object();
    }
    Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return Json::object();
    return document;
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

void UserDefaults::set(std::string_view key, const DefaultsValue& value) const { change(key, value); }

void UserDefaults::remove(std::string_view key) const { change(key, std::nullopt); }

void UserDefaults::change(std::string_view key, const std::optional<DefaultsValue>& value) const {
    // Encode before taking the lock, so a refused value never touches the file.
    std::optional<Json> encoded;
    if (value) encoded = toJson(*value);
    try {
        LocalStateLock lock(file_.string() + ".lock");
        lock.withLock([&] {
            Json document = readDocument(file_);
            if (encoded) {
                document[std::string(key)] = *encoded;
            } else {
                const auto found = document.find(std::string(key));
                if (found == document.end()) return;
                document.erase(found);
            }
            writeFileAtomically(file_, defaultsText(document));
        });
    } catch (const UserDefaultsError&) {
        throw;
    } catch (const std::exception& error) {
        throw UserDefaultsError(std::string("cannot store \"") + std::string(key) + "\": " + error.what());
    }
}

}  // namespace mirelo::platform
