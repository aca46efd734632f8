// The output ledger file: its lock-free read and its read-modify-write under the inter-process lock.
#pragma once

#include <filesystem>
#include <functional>

#include "mirelo/core/WatchLedger.h"

namespace mirelo::app {

class OutputLedgerStore {
public:
    explicit OutputLedgerStore(std::filesystem::path url) : url_(std::move(url)) {}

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

private:
    std::filesystem::path url_;
};

}  // namespace mirelo::app
