// Reading and locked rewriting of "watch-ledger-v1.json", with the parsed copy kept by file version.
#include "mirelo/app/OutputLedgerStore.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "mirelo/core/Json.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/platform/FileStat.h"
#include "mirelo/platform/LocalStateLock.h"

namespace mirelo::app {

// The last ledger this process read or wrote, the version of the file it came from (none for a
// missing file), and the encoder that wrote it or will write it next. `ledger` is empty when nothing
// is cached; the encoder then starts afresh with the next ledger read.
struct OutputLedgerStore::Cache {
    std::mutex mutex;
    std::optional<WatchLedger> ledger;
    std::optional<platform::FileVersion> version;
    WatchLedgerEncoder encoder;
};

namespace {

// A ledger records one entry per written output; far beyond any real one, and bounded before reading.
constexpr std::uintmax_t maximumLedgerSize = 512u * 1024 * 1024;

void refuseOversized(const std::filesystem::path& url, const std::optional<platform::FileVersion>& version) {
    if (version && version->size > maximumLedgerSize)
        throw std::filesystem::filesystem_error("output ledger too large", url,
                                                std::make_error_code(std::errc::file_too_large));
}

// Makes `cache` hold the file's current content, reading and parsing only when the file is not the
// version already held. Call with the cache's mutex held.
void refresh(OutputLedgerStore::Cache& cache, const std::filesystem::path& url) {
    const std::optional<platform::FileVersion> current = platform::readFileVersion(url);
    if (cache.ledger && cache.version == current) return;
    cache.ledger.reset();
    cache.encoder = WatchLedgerEncoder();
    if (!current) {
        cache.ledger.emplace();
        cache.version.reset();
        return;
    }
    refuseOversized(url, current);
    platform::VersionedText file;
    try {
        file = platform::readVersionedTextFile(url);
    } catch (const std::exception& error) {
        if (!platform::isNoSuchFile(error)) throw;  // replaced by nothing between the stat and the open
        cache.ledger.emplace();
        cache.version.reset();
        return;
    }
    refuseOversized(url, file.version);
    cache.ledger = WatchLedger::decode(json::parse(file.text));
    cache.version = file.version;
}

}  // namespace

OutputLedgerStore::OutputLedgerStore(std::filesystem::path url)
    : url_(std::move(url)), cache_(std::make_shared<Cache>()) {}

OutputLedgerStore OutputLedgerStore::inDataDirectory(const std::filesystem::path& dataDirectory) {
    return OutputLedgerStore(dataDirectory / WatchLedger::fileName);
}

std::filesystem::path OutputLedgerStore::lockURL() const { return url_.string() + ".lock"; }

WatchLedger OutputLedgerStore::load() const {
    std::lock_guard guard(cache_->mutex);
    refresh(*cache_, url_);
    return *cache_->ledger;
}

void OutputLedgerStore::change(const std::function<std::string(WatchLedger&, WatchLedgerEncoder&)>& step) const {
    platform::LocalStateLock(lockURL()).withLock([&] {
        std::lock_guard guard(cache_->mutex);
        refresh(*cache_, url_);
        try {
            // The copy is changed in place: a mutation or write that fails leaves it out of step with
            // the file, so it is dropped and the next call reads the file again.
            platform::writeFileAtomically(url_, step(*cache_->ledger, cache_->encoder));
        } catch (...) {
            cache_->ledger.reset();
            throw;
        }
        try {
            cache_->version = platform::readFileVersion(url_);
        } catch (...) {
            cache_->ledger.reset();  // written, but of unknown version: read again next time
        }
    });
}

void OutputLedgerStore::apply(const std::function<void(WatchLedger&)>& mutation) const {
    change([&](WatchLedger& ledger, WatchLedgerEncoder& encoder) {
        mutation(ledger);
        return encoder.encode(ledger);
    });
}

void OutputLedgerStore::recordOutputs(const std::vector<std::filesystem::path>& outputs,
                                      const std::optional<std::filesystem::path>& source) const {
    change([&](WatchLedger& ledger, WatchLedgerEncoder& encoder) {
        std::vector<std::string> keys;
        for (const auto& output : outputs) keys.push_back(ledger.recordOutput(output, source));
        return encoder.encode(ledger, keys);
    });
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
