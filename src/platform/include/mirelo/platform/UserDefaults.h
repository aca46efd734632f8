// The user-defaults store: typed values by key in one JSON file shared by every process of the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "mirelo/platform/Error.h"

namespace mirelo::platform {

// A stored value. The kinds are kept apart: an integer never reads back as a double or a Boolean.
using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

// A write could not be made durable (folder, lock, encoding or the atomic replace failed).
class UserDefaultsError : public Error {
public:
    explicit UserDefaultsError(const std::string& message) : Error("defaults_unsaved", message) {}
};

// Reads go to the file each time, so a value written by another process is seen at the next read.
// Each write is a read-merge-write of its keys under the file's lock ("<file>.lock") with an atomic
// replace, so processes writing different keys never lose each other's. A missing or unreadable file
// reads as empty; reads never fail. A file that is there but is no JSON object (damaged, cut short,
// or far too large) is never written over: the first write moves it aside as
// "<file>.damaged-<UTC time>" (never replacing an earlier one), says so once on standard error, and
// starts a new file.
class UserDefaults {
public:
    explicit UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

    // "defaults.json" in configDirectory().
    static UserDefaults standard();

    const std::filesystem::path& file() const { return file_; }

    std::optional<DefaultsValue> object(std::string_view key) const;
    // Every stored key and value.
    std::map<std::string, DefaultsValue> dictionary() const;

    // The store's own conversions: numbers count as non-zero, strings by their leading text
    // ("Y", "y", "T", "t" or a non-zero integer); anything else, or nothing, is false.
    bool boolean(std::string_view key) const;
    // Integers as they are, Booleans as 0 and 1, doubles truncated, strings by their leading integer;
    // anything else, or nothing, is 0.
    std::int64_t integer(std::string_view key) const;
    // Only data values; anything else is no value.
    std::optional<std::vector<std::uint8_t>> data(std::string_view key) const;
    std::optional<std::string> string(std::string_view key) const;

    // Throws UserDefaultsError; a double that is not finite is refused.
    void set(std::string_view key, const DefaultsValue& value) const;
    // Several keys in one read-merge-write and one replace; nothing is stored when a value is refused.
    void set(const std::vector<std::pair<std::string, DefaultsValue>>& values) const;
    void remove(std::string_view key) const;

private:
    using Change = std::pair<std::string, std::optional<DefaultsValue>>;
    void change(const std::vector<Change>& changes) const;
    std::filesystem::path file_;
};

bool booleanReading(const DefaultsValue& value);
std::int64_t integerReading(const DefaultsValue& value);

}  // namespace mirelo::platform
