// File stamps, watched-folder scan state and the output ledger "watch-ledger-v1.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/core/Date.h"
#include "mirelo/core/JsonFwd.h"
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

// The entry for a path in a map of paths. A path that is not UTF-8 is also looked up in the form
// earlier builds stored such paths in, each byte outside UTF-8 as U+FFFD, so that what they recorded
// still counts.
template <class Value>
typename std::map<std::string, Value>::const_iterator findRecorded(const std::map<std::string, Value>& map,
                                                                   const std::string& path);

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

    // One recorded output as the record file beside the ledger keeps it, one JSON object a line:
    // applying the records in order to the ledger they follow gives the ledger they stand for, and
    // applying them again changes nothing.
    struct Record {
        std::string output;  // the key: the output's path with symbolic links resolved
        FileStamp stamp;
        bool replacedSource = false;  // the output replaced its own source

        bool operator==(const Record&) const = default;
        void encode(json::Writer& writer) const;
        static Record decode(const json::Value& value);
    };

    // The record of one written output (throws FileStamp::read's error).
    static Record recordFor(const std::filesystem::path& output, const std::optional<std::filesystem::path>& source);
    void apply(const Record& record);

    // Records one written output and returns its key (throws FileStamp::read's error and changes
    // nothing on failure).
    std::string recordOutput(const std::filesystem::path& output, const std::optional<std::filesystem::path>& source);
    // Whether the file is, unchanged, an output the system wrote. Never fails.
    bool isGeneratedOutput(const std::filesystem::path& url) const;

    // The folder snapshot. Throws ProcessingError::folderUnavailable for a root that is not a
    // readable directory, and the platform's error for unreadable items.
    static Snapshot snapshot(const std::filesystem::path& root, bool recursive,
                             const std::vector<std::filesystem::path>& excludedDirectories,
                             const std::optional<std::string>& excludedName);

    void encode(json::Writer& writer) const;
    static WatchLedger decode(const json::Value& value);
    // decode(json::parse(text)), with the outputs read from the text straight into their map: the same
    // ledgers, the same refusals, without the value tree of every output in between.
    static WatchLedger decodeText(std::string_view text);
};

// Encodes ledgers in the file's form, keeping each output's encoded member between calls, so that a
// long-running store formats only the outputs that changed since its last write: the rest of the cost
// of a write is one copy of the text. The first call writes the outputs in path order, as toJson does;
// later ones keep that order and add new outputs at the end (the file's readers take any order).
class WatchLedgerEncoder {
public:
    // Any ledger: finds the changed outputs by walking the outputs beside the kept members.
    std::string encode(const WatchLedger& ledger);

private:
    struct Member {
        FileStamp stamp;
        std::string text;  // "path":{stamp}
    };
    void rebuild(const WatchLedger& ledger);
    std::string assemble(const WatchLedger& ledger);

    std::vector<Member> members_;                              // in file order
    std::map<std::string, std::size_t, std::less<>> index_;   // path -> member
    // The members joined by ",", while no member changed or was added since it was joined.
    std::string joined_;
    bool joinedCurrent_ = false;
};

// A path with every symbolic link resolved, as far as it exists (std::filesystem::weakly_canonical).
std::string resolvedPath(const std::filesystem::path& path);

std::string toJson(const FileStamp& value);
std::string toJson(const WatchScanState& value);
std::string toJson(const WatchLedger& value);
std::string toJson(const WatchLedger::Record& value);

}  // namespace mirelo
