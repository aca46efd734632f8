// Reading and locked rewriting of "watch-ledger-v1.json".
#include "mirelo/app/OutputLedgerStore.h"

#include <system_error>

#include "mirelo/core/Json.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/platform/LocalStateLock.h"

namespace mirelo::app {
namespace {

// A ledger records one entry per written output; far beyond any real one, and bounded before reading.
constexpr std::uintmax_t maximumLedgerSize = 512u * 1024 * 1024;

WatchLedger readLedger(const std::filesystem::path& url) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(url, ec);
    if (!ec && size > maximumLedgerSize)
        throw std::filesystem::filesystem_error("output ledger too large", url,
                                                std::make_error_code(std::errc::file_too_large));
    std::string text;
    try {
        text = platform::readTextFile(url);
    } catch (const std::exception& error) {
        if (platform::isNoSuchFile(error)) return WatchLedger();
        throw;
    }
    return WatchLedger::decode(json::parse(text));
}

}  // namespace

OutputLedgerStore OutputLedgerStore::inDataDirectory(const std::filesystem::path& dataDirectory) {
    return OutputLedgerStore(dataDirectory / WatchLedger::fileName);
}

std::filesystem::path OutputLedgerStore::lockURL() const { return url_.string() + ".lock"; }

WatchLedger OutputLedgerStore::load() const { return readLedger(url_); }

WatchLedger OutputLedgerStore::update(const std::function<void(WatchLedger&)>& mutation) const {
    return platform::LocalStateLock(lockURL()).withLock([&] {
        WatchLedger ledger = readLedger(url_);
        mutation(ledger);
        platform::writeFileAtomically(url_, toJson(ledger));
        return ledger;
    });
}

}  // namespace mirelo::app
