// File stamps, watched-folder scan state and the output ledger "watch-ledger-v1.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mirelo/core/Date.h"
#include "mirelo/core/Json.h"
#include "mirelo/core/Uuid.h"

namespace mirelo {

struct FileStamp {
    std::uint64_t size = 0;
    Date modified = 0;
    std::uint64_t identity = 0;

    bool operator==(const FileStamp&) const = default;

    // lstat of the item itself. Throws the platform's std::filesystem::filesystem_error when it cannot be
    // examined (missing, unsearchable folder). ProcessingError::folderUnavailable is reserved for an item
    // described without size or date, which lstat never does.
    static FileStamp read(const std::filesystem::path& url);

    void encode(json::Writer& writer) const;
    static FileStamp decode(const json::Value& value);
};

using Snapshot = std::map<std::string, FileStamp>;

// The 14 watched extensions, lower case.
bool isWatchedExtension(std::string_view extensionWithoutDot);

struct WatchScanState {
    struct Pending {
        FileStamp stamp;
        Date since = 0;
        bool operator==(const Pending&) const = default;
    };

    bool initialized = false;
    std::map<std::string, FileStamp> seen;
    std::map<std::string, Pending> pending;

    bool operator==(const WatchScanState&) const = default;

    // The settle step: returns the ready files as paths, in ascending order.
    std::vector<std::filesystem::path> observe(const Snapshot& snapshot, Date now, bool includeExisting,
                                               const std::map<std::string, FileStamp>& ownOutputs,
                                               double stableFor);

    void encode(json::Writer& writer) const;
    static WatchScanState decode(const json::Value& value);
};

struct WatchLedger {
    static constexpr const char* fileName = "watch-ledger-v1.json";

    std::map<Uuid, WatchScanState> states;
    std::map<std::string, FileStamp> outputs;
    std::optional<std::set<std::string>> replacedSources;

    bool operator==(const WatchLedger&) const = default;

    // Records one written output (throws FileStamp::read's error and changes nothing on failure).
    void recordOutput(const std::filesystem::path& output, const std::optional<std::filesystem::path>& source);
    // Whether the file is, unchanged, an output the system wrote. Never fails.
    bool isGeneratedOutput(const std::filesystem::path& url) const;

    // The folder snapshot. Throws ProcessingError::folderUnavailable for a root that is not a
    // readable directory, and the platform's error for unreadable items.
    static Snapshot snapshot(const std::filesystem::path& root, bool recursive,
                             const std::vector<std::filesystem::path>& excludedDirectories,
                             const std::optional<std::string>& excludedName);

    void encode(json::Writer& writer) const;
    static WatchLedger decode(const json::Value& value);
};

// A path with every symbolic link resolved, as far as it exists (std::filesystem::weakly_canonical).
std::string resolvedPath(const std::filesystem::path& path);

std::string toJson(const FileStamp& value);
std::string toJson(const WatchScanState& value);
std::string toJson(const WatchLedger& value);

}  // namespace mirelo
