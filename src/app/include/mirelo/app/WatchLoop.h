// The watch loop: every 2 s, while the queue is idle, turns settled new files of watched folders into batches.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mirelo/app/BackgroundWork.h"
#include "mirelo/app/EnqueueRequest.h"
#include "mirelo/app/ModelState.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/core/Bytes.h"
#include "mirelo/core/Date.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/Uuid.h"
#include "mirelo/core/WatchLedger.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::app {

// What the watch loop and the rule operations need of the application model, which implements it
// itself; the watch state is the model's own part, changed here in place.
class WatchHost {
public:
    virtual ~WatchHost() = default;

    virtual const PresetDocument& document() const = 0;
    // Throws the validation or save error; nothing changes then.
    virtual void commitDocument(const PresetDocument& next) = 0;
    // The preset chosen in the main window.
    virtual Preset preset() const = 0;

    virtual bool storageError() const = 0;
    virtual bool queueStorageFailed() const = 0;
    virtual bool quitWhenFinished() const = 0;
    virtual bool importing() const = 0;
    virtual bool isBusy() const = 0;
    // Raised whenever the job list is cleared; a batch built across a change is dropped.
    virtual std::int64_t queueGeneration() const = 0;

    virtual WatchState& watchState() = 0;
    virtual void setMessage(std::optional<std::string> value) = 0;

    virtual const WatchLedger& ledger() const = 0;
    virtual void setLedger(WatchLedger value) = 0;
    // Read-modify-write of the ledger file under its lock; sets `ledger` to what was written. Never throws.
    virtual void updateLedger(const std::function<void(WatchLedger&)>& mutation) = 0;
    // The folder of the preset document, which holds "watch-ledger-v1.json".
    virtual std::filesystem::path dataDirectory() const = 0;

    // The preferences' processing options, or the defaults when no preferences store is linked.
    virtual ProcessingOptions processingOptions() const = 0;
    // Queues the batch; `done` runs on the main thread once its jobs are queued or dropped.
    virtual void enqueue(const EnqueueRequest& request, std::function<void()> done) = 0;
};

// The folder check: the bookmark's folder when it is a directory that is readable (`output` false) or
// writable (`output` true); otherwise ProcessingError::invalidPreset with "watch_source_unavailable" or
// "watch_output_unavailable".
std::filesystem::path watchFolder(const std::optional<Bytes>& bookmark, bool output);

// The text a failure is shown by: a ProcessingError's key, else the error's own message.
std::string failureDescription(const std::exception_ptr& failure);

struct RuleSnapshot;

class WatchLoop {
public:
    static constexpr std::chrono::milliseconds pause{2000};
    static constexpr double settleTime = 2.0;

    using Clock = std::function<Date()>;

    WatchLoop(WatchHost& host, BackgroundTasks& tasks, MainTimer& timer, Clock now);
    ~WatchLoop();
    WatchLoop(const WatchLoop&) = delete;
    WatchLoop& operator=(const WatchLoop&) = delete;

    // Starts the loop unless it runs.
    void start();
    // Ends the loop: a pass under way skips its remaining rules, and no further pass is started.
    void stop();
    bool running() const { return running_; }

    // One pass over the rules; `done` runs on the main thread when it has ended (at once when it did nothing).
    void pollWatches(std::function<void()> done = {});
    // Writes the in-memory scan states to the ledger file, leaving its outputs as they are.
    void persistLedger();

private:
    struct Pass;
    void loopOnce(std::uint64_t generation);
    void startPass(std::optional<std::uint64_t> generation, std::function<void()> done);
    void settle(const std::shared_ptr<Pass>& pass, const WatchRule& rule, const Preset& preset,
                std::optional<RuleSnapshot> snapshot, const std::string& failure);
    void visit(const std::shared_ptr<Pass>& pass);
    void next(const std::shared_ptr<Pass>& pass);
    void finish(const std::shared_ptr<Pass>& pass);
    void markFailed(const Uuid& id, const std::string& description);
    void markReady(const Uuid& id);

    WatchHost& host_;
    BackgroundTasks& tasks_;
    MainTimer& timer_;
    Clock now_;
    // Kept between passes: each pass rereads the ledger file only when another writer has changed it.
    std::optional<OutputLedgerStore> ledgerStore_;
    bool running_ = false;
    std::uint64_t generation_ = 0;
    // Callbacks hold this weakly, so none runs into a destroyed loop.
    std::shared_ptr<WatchLoop*> self_;
};

}  // namespace mirelo::app
