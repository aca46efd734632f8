// Reading and locked changing of the output ledger: the compacted "watch-ledger-v1.json" and its
// record file, with the parsed copy kept by file version.
#include "mirelo/app/OutputLedgerStore.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>

#include "mirelo/core/Json.h"
#include "mirelo/platform/AppendFile.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/platform/FileStat.h"
#include "mirelo/platform/LocalStateLock.h"

namespace mirelo::app {

// The last ledger this process read or wrote with the records applied to it, the version of the
// ledger file it came from (none for a missing file), how far into which record file it has applied,
// and the encoder that wrote the ledger or will write it next. `ledger` is empty when nothing is cached.
struct OutputLedgerStore::Cache {
    std::mutex mutex;
    std::optional<WatchLedger> ledger;
    std::optional<platform::FileVersion> version;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> recordFile;  // device and inode
    std::uint64_t recordsApplied = 0;
    WatchLedgerEncoder encoder;
};

namespace {

// A ledger records one entry per written output; far beyond any real one, and bounded before reading.
constexpr std::uintmax_t maximumLedgerSize = 512u * 1024 * 1024;
// The record file is folded into the ledger once it is larger than this share of the ledger (and
// than the floor), so that folding costs a constant amount per record and readers apply few.
constexpr std::uint64_t foldShare = 4;
constexpr std::uint64_t foldFloor = 64 * 1024;

[[noreturn]] void failTooLarge(const std::filesystem::path& url) {
    throw std::filesystem::filesystem_error("output ledger too large", url,
                                            std::make_error_code(std::errc::file_too_large));
}

void refuseOversized(const std::filesystem::path& url, const std::optional<platform::FileVersion>& version) {
    if (version && version->size > maximumLedgerSize) failTooLarge(url);
}

void forget(OutputLedgerStore::Cache& cache) {
    cache.ledger.reset();
    cache.recordFile.reset();
    cache.recordsApplied = 0;
}

// Reads the ledger file itself into `cache`, with no records applied yet.
void readLedger(OutputLedgerStore::Cache& cache, const std::filesystem::path& url,
                const std::optional<platform::FileVersion>& current) {
    forget(cache);
    cache.encoder = WatchLedgerEncoder();
    cache.version.reset();
    if (!current) {
        cache.ledger.emplace();
        return;
    }
    refuseOversized(url, current);
    platform::VersionedText file;
    try {
        file = platform::readVersionedTextFile(url);
    } catch (const std::exception& error) {
        if (!platform::isNoSuchFile(error)) throw;  // replaced by nothing between the stat and the open
        cache.ledger.emplace();
        return;
    }
    refuseOversized(url, file.version);
    cache.ledger = WatchLedger::decodeText(file.text);
    cache.version = file.version;
}

// Applies the records added since the cache last looked. False when the record file is not the
// continuation of what was applied (emptied by a fold, or another file), so all must be read again.
bool applyNewRecords(OutputLedgerStore::Cache& cache, const std::filesystem::path& recordsURL) {
    const auto read = platform::readLinesFrom(recordsURL, cache.recordsApplied, maximumLedgerSize);
    if (!read) return cache.recordsApplied == 0;
    const std::pair file{read->device, read->inode};
    if (cache.recordsApplied > 0 && (cache.recordFile != file || read->size < cache.recordsApplied)) return false;
    std::string_view text = read->text;
    for (std::size_t line = 0; !text.empty(); ++line) {
        const std::size_t newline = text.find('\n');
        cache.ledger->apply(json::within("records line " + std::to_string(line + 1), [&] {
            return WatchLedger::Record::decode(json::parse(text.substr(0, newline)));
        }));
        text.remove_prefix(newline + 1);
    }
    cache.recordFile = file;
    cache.recordsApplied = read->end;
    return true;
}

// Makes `cache` hold the ledger with its records, reading only what changed since it last looked.
// Without the lock a fold may happen meanwhile: the ledger is read first and checked again after the
// records, and read again when it changed. Call with the cache's mutex held.
void refresh(OutputLedgerStore::Cache& cache, const std::filesystem::path& url, const std::filesystem::path& recordsURL) {
    for (int attempt = 0;; ++attempt) {
        const std::optional<platform::FileVersion> current = platform::readFileVersion(url);
        if (!cache.ledger || cache.version != current) readLedger(cache, url, current);
        try {
            if (applyNewRecords(cache, recordsURL) && platform::readFileVersion(url) == cache.version) return;
        } catch (...) {
            forget(cache);
            throw;
        }
        forget(cache);
        if (attempt == 16)
            throw std::filesystem::filesystem_error("output ledger keeps changing", url,
                                                    std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

}  // namespace

OutputLedgerStore::OutputLedgerStore(std::filesystem::path url)
    : url_(std::move(url)), cache_(std::make_shared<Cache>()) {}

OutputLedgerStore OutputLedgerStore::inDataDirectory(const std::filesystem::path& dataDirectory) {
    return OutputLedgerStore(dataDirectory / WatchLedger::fileName);
}

std::filesystem::path OutputLedgerStore::lockURL() const { return url_.string() + ".lock"; }
std::filesystem::path OutputLedgerStore::recordsURL() const { return url_.string() + ".records"; }

WatchLedger OutputLedgerStore::load() const {
    std::lock_guard guard(cache_->mutex);
    refresh(*cache_, url_, recordsURL());
    return *cache_->ledger;
}

WatchLedger OutputLedgerStore::loadOnce() const {
    std::lock_guard guard(cache_->mutex);
    refresh(*cache_, url_, recordsURL());
    WatchLedger ledger = std::move(*cache_->ledger);
    forget(*cache_);
    return ledger;
}

// Under the lock: the ledger with its records, changed by `step`, written whole; then the record file,
// now folded in, is emptied. Applying the records again to the new ledger would change nothing, so a
// crash between the two steps loses nothing.
void OutputLedgerStore::change(const std::function<std::string(WatchLedger&, WatchLedgerEncoder&)>& step) const {
    std::lock_guard guard(cache_->mutex);
    refresh(*cache_, url_, recordsURL());
    try {
        // The copy is changed in place: a mutation or write that fails leaves it out of step with
        // the files, so it is dropped and the next call reads them again.
        platform::writeFileAtomically(url_, step(*cache_->ledger, cache_->encoder));
        platform::emptyFile(recordsURL());
    } catch (...) {
        forget(*cache_);
        throw;
    }
    cache_->recordsApplied = 0;
    try {
        cache_->version = platform::readFileVersion(url_);
    } catch (...) {
        forget(*cache_);  // written, but of unknown version: read again next time
    }
}

void OutputLedgerStore::apply(const std::function<void(WatchLedger&)>& mutation) const {
    platform::LocalStateLock(lockURL()).withLock([&] {
        change([&](WatchLedger& ledger, WatchLedgerEncoder& encoder) {
            mutation(ledger);
            return encoder.encode(ledger);
        });
    });
}

std::vector<WatchLedger::Record> OutputLedgerStore::recordOutputs(const std::vector<std::filesystem::path>& outputs,
                                                                  const std::optional<std::filesystem::path>& source) const {
    std::vector<WatchLedger::Record> records;
    platform::LocalStateLock(lockURL()).withLock([&] {
        records = recordsFor(outputs, source);
        appendLocked(records);
    });
    return records;
}

std::vector<WatchLedger::Record> OutputLedgerStore::recordsFor(const std::vector<std::filesystem::path>& outputs,
                                                               const std::optional<std::filesystem::path>& source) {
    std::vector<WatchLedger::Record> records;
    records.reserve(outputs.size());
    for (const auto& output : outputs) records.push_back(WatchLedger::recordFor(output, source));
    return records;
}

void OutputLedgerStore::append(const std::vector<WatchLedger::Record>& records) const {
    if (records.empty()) return;
    platform::LocalStateLock(lockURL()).withLock([&] { appendLocked(records); });
}

void OutputLedgerStore::appendLocked(const std::vector<WatchLedger::Record>& records) const {
    if (records.empty()) return;
    std::string lines;
    for (const auto& record : records) {
        lines += toJson(record);
        lines += '\n';
    }
    const std::uint64_t recorded = platform::appendLines(recordsURL(), lines);
    const auto ledger = platform::readFileVersion(url_);
    if (recorded > std::max(foldFloor, (ledger ? ledger->size : 0) / foldShare)) {
        try {
            change([](WatchLedger& folded, WatchLedgerEncoder& encoder) { return encoder.encode(folded); });
        } catch (const std::exception&) {
            // The records stand on their own; the next append tries the fold again.
        }
    }
}

WatchLedger OutputLedgerStore::update(const std::function<void(WatchLedger&)>& mutation) const {
    WatchLedger written;
    apply([&](WatchLedger& ledger) {
        mutation(ledger);
        written = ledger;
    });
    return written;
}

}  // namespace mirelo::app
