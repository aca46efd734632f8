// The output ledger file: its lock-free read and its read-modify-write under the inter-process lock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/core/WatchLedger.h"

namespace mirelo::app {

// Copies of a store share one parsed copy of the file, kept with the file's version (device, inode,
// size, modification and change times). While the file on disk is still that version, nobody else
// has written since, and an update or load uses the copy instead of reading and parsing the file
// again; so a caller that keeps one store for a run pays for one parse, not one per update.
class OutputLedgerStore {
public:
    explicit OutputLedgerStore(std::filesystem::path url);

    // "watch-ledger-v1.json" in the given data directory.
    static OutputLedgerStore inDataDirectory(const std::filesystem::path& dataDirectory);

    const std::filesystem::path& url() const { return url_; }
    // The ledger's path with ".lock" added: "watch-ledger-v1.json.lock".
    std::filesystem::path lockURL() const;

    // Reads without the lock, relying on the writers' atomic replace. A missing file is the empty
    // ledger; any other read error, and any decode error (json::DecodeError), is thrown.
    WatchLedger load() const;

    // Under the lock: reads (missing is empty), applies `mutation`, writes atomically and returns what
    // was written. A read, decode, mutation, encode, write or lock error is thrown, and then the file
    // is left as it was. Must not be called while this process already holds the ledger's lock.
    WatchLedger update(const std::function<void(WatchLedger&)>& mutation) const;
    // The same update for callers that do not need the result (no copy of the whole ledger).
    void apply(const std::function<void(WatchLedger&)>& mutation) const;
    // The update that records one source's outputs (WatchLedger::recordOutput for each, stopping at
    // the first failure, which is thrown and leaves the file as it was). Knowing which outputs
    // change, it formats only those: the per-file update of a processing run.
    void recordOutputs(const std::vector<std::filesystem::path>& outputs,
                       const std::optional<std::filesystem::path>& source) const;

    struct Cache;

private:
    void change(const std::function<std::string(WatchLedger&, WatchLedgerEncoder&)>& step) const;

    std::filesystem::path url_;
    std::shared_ptr<Cache> cache_;
};

}  // namespace mirelo::app
