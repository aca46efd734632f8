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

// The ledger is two files: the compacted ledger, and beside it an append-only record file of the
// outputs recorded since ("watch-ledger-v1.json.records", one WatchLedger::Record a line, each append
// fsynced). Recording an output appends to the record file only, so it costs the same whatever the
// ledger's size; when the record file grows past a share of the ledger, the writer folds it in under
// the lock (rewrites the ledger, then empties the record file). Every other change folds as well.
// Readers see the ledger with the records applied; a ledger of an earlier build, without a record file,
// reads as it stands.
//
// Copies of a store share one parsed copy, kept with the ledger file's version (device, inode, size,
// modification and change times) and the part of the record file applied to it. While the ledger is
// still that version, nobody has folded since, and a load reads only the records added since.
class OutputLedgerStore {
public:
    explicit OutputLedgerStore(std::filesystem::path url);

    // "watch-ledger-v1.json" in the given data directory.
    static OutputLedgerStore inDataDirectory(const std::filesystem::path& dataDirectory);

    const std::filesystem::path& url() const { return url_; }
    // The ledger's path with ".lock" added: "watch-ledger-v1.json.lock".
    std::filesystem::path lockURL() const;
    // The ledger's path with ".records" added: "watch-ledger-v1.json.records".
    std::filesystem::path recordsURL() const;

    // Reads without the lock, relying on the writers' atomic replace and whole-line appends. A missing
    // file is the empty ledger; any other read error, and any decode error (json::DecodeError), is thrown.
    WatchLedger load() const;
    // The same read for a caller that reads once (a run's preparation): the parsed ledger is handed
    // over instead of copied, and the store keeps nothing.
    WatchLedger loadOnce() const;

    // Under the lock: reads (missing is empty), applies `mutation`, writes atomically and returns what
    // was written. A read, decode, mutation, encode, write or lock error is thrown, and then the file
    // is left as it was. Must not be called while this process already holds the ledger's lock.
    WatchLedger update(const std::function<void(WatchLedger&)>& mutation) const;
    // The same update for callers that do not need the result (no copy of the whole ledger).
    void apply(const std::function<void(WatchLedger&)>& mutation) const;
    // Records one source's outputs (WatchLedger::recordFor each; the first failure is thrown and
    // nothing is recorded) by appending to the record file under the lock, and returns the records,
    // which the caller may apply to a copy it holds: the per-file update of a processing run.
    std::vector<WatchLedger::Record> recordOutputs(const std::vector<std::filesystem::path>& outputs,
                                                   const std::optional<std::filesystem::path>& source) const;
    // The two halves of recordOutputs, for a caller that reads the files in one place and appends in
    // another: the records of the outputs as they are now (the first failure is thrown), and their
    // append under the lock, folded in when the record file has grown past its share.
    static std::vector<WatchLedger::Record> recordsFor(const std::vector<std::filesystem::path>& outputs,
                                                       const std::optional<std::filesystem::path>& source);
    void append(const std::vector<WatchLedger::Record>& records) const;

    struct Cache;

private:
    // Under the lock already.
    void appendLocked(const std::vector<WatchLedger::Record>& records) const;
    void change(const std::function<std::string(WatchLedger&, WatchLedgerEncoder&)>& step) const;

    std::filesystem::path url_;
    std::shared_ptr<Cache> cache_;
};

}  // namespace mirelo::app
