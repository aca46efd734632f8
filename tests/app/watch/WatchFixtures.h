// A fake model, background tasks run on demand and a fake clock for the watch tests.
#pragma once

#include <deque>
#include <stdexcept>

#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/app/WatchLoop.h"
#include "mirelo/app/WatchRuleOperations.h"

namespace mirelo::testing {

// Background work queued until the test lets it run, so the model can be changed in between.
class ManualTasks : public app::BackgroundTasks {
public:
    void run(std::function<Continuation()> work) override { queued.push_back(std::move(work)); }
    // Queued like work whose continuation is the call, so it too waits for the test.
    void post(std::function<void()> call) override {
        queued.push_back([call = std::move(call)] { return call; });
    }
    // Runs queued work (and whatever it queues) to the end.
    void drain() {
        while (!queued.empty()) runOne();
    }
    // Runs the work off the "main thread" and returns its continuation without applying it.
    Continuation takeOne() {
        auto work = std::move(queued.front());
        queued.pop_front();
        return work();
    }
    void runOne() { takeOne()(); }
    std::deque<std::function<Continuation()>> queued;
};

class FakeTimer : public app::MainTimer {
public:
    // Neither the loop nor the watcher calls its timers off; they stop through their own generation.
    struct Handle final : app::CancellableTask {
        void cancel() override {}
    };
    std::shared_ptr<app::CancellableTask> after(std::chrono::milliseconds delay,
                                                std::function<void()> action) override {
        delays.push_back(delay);
        actions.push_back(std::move(action));
        return std::make_shared<Handle>();
    }
    void fireNext() {
        auto action = std::move(actions.front());
        actions.pop_front();
        action();
    }
    std::vector<std::chrono::milliseconds> delays;
    std::deque<std::function<void()>> actions;
};

struct FakeClock {
    Date now = 800000000.0;
    app::WatchLoop::Clock function() {
        return [this] { return now; };
    }
};

class FakeWatchHost : public app::WatchHost {
public:
    explicit FakeWatchHost(std::filesystem::path dataDirectory) : data(std::move(dataDirectory)) {}

    const PresetDocument& document() const override { return doc; }
    void commitDocument(const PresetDocument& next) override {
        if (failCommits) throw std::runtime_error("commit_failed");
        next.validate();
        doc = next;
    }
    Preset preset() const override { return doc.presets.front(); }
    bool storageError() const override { return storage; }
    bool queueStorageFailed() const override { return queueFailed; }
    bool quitWhenFinished() const override { return quitting; }
    bool importing() const override { return importingNow; }
    bool isBusy() const override { return busy || importingNow; }
    std::int64_t queueGeneration() const override { return generation; }
    app::WatchState& watchState() override { return state; }
    void setMessage(std::optional<std::string> value) override { message = std::move(value); }
    const WatchLedger& ledger() const override { return ledgerValue; }
    void setLedger(WatchLedger value) override { ledgerValue = std::move(value); }
    void updateLedger(const std::function<void(WatchLedger&)>& mutation) override {
        ledgerValue = app::OutputLedgerStore::inDataDirectory(data).update(mutation);
    }
    std::filesystem::path dataDirectory() const override { return data; }
    ProcessingOptions processingOptions() const override { return {}; }
    void enqueue(const app::EnqueueRequest& batch, std::function<void()> done) override {
        batches.push_back(batch);
        if (holdSubmissions)
            heldDone.push_back(std::move(done));
        else
            done();
    }

    // The ledger file as another process would read it.
    WatchLedger storedLedger() const { return app::OutputLedgerStore::inDataDirectory(data).load(); }

    std::filesystem::path data;
    PresetDocument doc;
    bool storage = false, queueFailed = false, quitting = false, importingNow = false, busy = false;
    bool failCommits = false, holdSubmissions = false;
    std::int64_t generation = 0;
    app::WatchState state;
    std::optional<std::string> message;
    WatchLedger ledgerValue;
    std::vector<app::EnqueueRequest> batches;
    std::vector<std::function<void()>> heldDone;
};

}  // namespace mirelo::testing
