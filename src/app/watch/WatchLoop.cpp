// The watch loop's timing and its pass over the rules.
#include "mirelo/app/WatchLoop.h"

#include <algorithm>

#include "mirelo/app/OutputLedgerStore.h"
#include "watch/RuleSnapshot.h"

namespace mirelo::app {

// One pass over the rules, shared by pointer between the callbacks that carry it forward.
// startPass fills it, visit sends one rule's snapshot to the background, settle takes the result
// on the main thread, and next moves to the following rule until finish ends the pass. Just one
// rule is in flight at a time. The rules are a copy, so edits to the document cannot shift the
// index; settle compares each rule with the current document before acting on it.
struct WatchLoop::Pass {
    std::vector<WatchRule> rules;
    std::size_t index = 0;
    // The loop generation that started the pass; none for a pass started by a retry.
    std::optional<std::uint64_t> generation;
    std::function<void()> done;
};

namespace {

// The rule's snapshot or the text of its failure, carried back to the main thread.
struct SnapshotOutcome {
    // Empty when the snapshot failed; the failure text is read only then.
    std::optional<RuleSnapshot> value;
    std::string failure;
};

// The pointer leads into the document's own list and holds only until that changes, so visit
// copies the preset before going to the background.
const Preset* findPreset(const PresetDocument& document, const Uuid& id) {
    auto found = std::find_if(document.presets.begin(), document.presets.end(),
                              [&](const Preset& preset) { return preset.id == id; });
    return found == document.presets.end() ? nullptr : &*found;
}

}  // namespace

// self_ is the liveness token: callbacks keep a weak pointer to it and do nothing once the loop
// has been destroyed.
WatchLoop::WatchLoop(WatchHost& host, BackgroundTasks& tasks, MainTimer& timer, Clock now)
    : host_(host), tasks_(tasks), timer_(timer), now_(std::move(now)), self_(std::make_shared<WatchLoop*>(this)) {}

WatchLoop::~WatchLoop() = default;

// A second start while running does nothing. Each start takes a new generation, so with 7 for one
// start, 8 for the stop and 9 for the next start, a timer still waiting with 7 finds no match and
// ends.
void WatchLoop::start() {
    if (running_) return;
    running_ = true;
    loopOnce(++generation_);
}

// A snapshot already under way is not interrupted: its rule is still settled, then visit skips the
// remaining rules and the pass finishes normally.
void WatchLoop::stop() {
    running_ = false;
    ++generation_;
}

void WatchLoop::loopOnce(std::uint64_t generation) {
    std::weak_ptr<WatchLoop*> weak = self_;
    // Handed over as the pass's done, so the pause is counted from the end of one pass to the
    // start of the next, however long the scan took.
    auto sleep = [weak, generation] {
        auto self = weak.lock();
        if (!self) return;
        WatchLoop& loop = **self;
        if (loop.generation_ != generation) return;
        loop.timer_.after(pause, [weak, generation] {
            // Checked again when the timer fires, since the loop may have been stopped or
            // destroyed during the pause.
            auto again = weak.lock();
            if (again && (*again)->generation_ == generation) (*again)->loopOnce(generation);
        });
    };
    startPass(generation, sleep);
}

// Without a generation the pass is not cut short by stop().
void WatchLoop::pollWatches(std::function<void()> done) { startPass(std::nullopt, std::move(done)); }

void WatchLoop::startPass(std::optional<std::uint64_t> generation, std::function<void()> done) {
    if (host_.storageError() || host_.queueStorageFailed() || host_.quitWhenFinished() ||
        host_.watchState().watchScanning() || host_.isBusy()) {
        // A refused pass still reports done; otherwise the loop would never arm its next timer
        // after one busy moment.
        if (done) done();
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->generation = generation;
    pass->done = std::move(done);
    // Refuses other passes until finish clears it, so every path through a live pass has to end in
    // next() or finish().
    host_.watchState().setWatchScanning(true);
    pass->rules = host_.document().watches;
    visit(pass);
}

void WatchLoop::visit(const std::shared_ptr<Pass>& pass) {
    // Skipped rules are passed over in this loop. The first eligible one goes to the background
    // and ends the call; next() resumes from there.
    while (pass->index < pass->rules.size()) {
        const WatchRule& rule = pass->rules[pass->index];
        bool cancelled = pass->generation && *pass->generation != generation_;
        const Preset* preset = findPreset(host_.document(), rule.presetID);
        if (!rule.enabled || host_.watchState().watchNeedsResume().count(rule.id) || cancelled ||
            host_.quitWhenFinished() || host_.importing() || !preset) {
            ++pass->index;
            continue;
        }
        // Copies, because the worker must not read the host's document while the main thread may
        // change it.
        WatchRule capturedRule = rule;
        Preset capturedPreset = *preset;
        std::weak_ptr<WatchLoop*> weak = self_;
        tasks_.run([weak, pass, capturedRule, capturedPreset]() -> BackgroundTasks::Continuation {
            SnapshotOutcome outcome;
            // Exceptions become text on the worker, so the continuation always has an outcome to
            // settle.
            try {
                outcome.value = takeRuleSnapshot(capturedRule, capturedPreset);
            } catch (...) {
                outcome.failure = failureDescription(std::current_exception());
            }
            return [weak, pass, capturedRule, capturedPreset, outcome = std::move(outcome)]() mutable {
                auto self = weak.lock();
                if (!self) return;
                WatchLoop& loop = **self;
                loop.settle(pass, capturedRule, capturedPreset, std::move(outcome.value), outcome.failure);
            };
        });
        return;
    }
    finish(pass);
}

void WatchLoop::settle(const std::shared_ptr<Pass>& pass, const WatchRule& rule, const Preset& preset,
                       std::optional<RuleSnapshot> snapshot, const std::string& failure) {
    if (!snapshot) {
        markFailed(rule.id, failure);
        next(pass);
        return;
    }
    const PresetDocument& document = host_.document();
    const Preset* current = findPreset(document, rule.presetID);
    bool ruleUnchanged = std::find(document.watches.begin(), document.watches.end(), rule) != document.watches.end();
    // The scan took time, so the rule must still be stored exactly as it was and the preset must
    // have the same revision. Otherwise the snapshot is dropped without marking the rule failed or
    // ready, and a later pass scans afresh.
    if (host_.importing() || host_.quitWhenFinished() || !ruleUnchanged || !current ||
        current->revision != preset.revision || host_.watchState().watchNeedsResume().count(rule.id)) {
        next(pass);
        return;
    }

    try {
        const auto ledgerFile = host_.dataDirectory() / WatchLedger::fileName;
        // The store is rebuilt only when the host's data directory has changed.
        if (!ledgerStore_ || ledgerStore_->url() != ledgerFile) ledgerStore_.emplace(ledgerFile);
        host_.setLedger(ledgerStore_->load());
    } catch (...) {
        markFailed(rule.id, failureDescription(std::current_exception()));
        next(pass);
        return;
    }

    const WatchLedger& ledger = host_.ledger();
    auto stored = ledger.states.find(rule.id);
    // A copy: what observe() changes reaches the ledger only through store below. A rule without a
    // stored state starts from a default one.
    WatchScanState state = stored == ledger.states.end() ? WatchScanState() : stored->second;
    std::vector<std::filesystem::path> ready =
        state.observe(snapshot->files, now_(), rule.includeExisting, ledger.outputs, settleTime);
    markReady(rule.id);

    std::weak_ptr<WatchLoop*> weak = self_;
    const std::int64_t generation = host_.queueGeneration();
    // Runs at once when no file is ready, otherwise through enqueue. The pass waits for it,
    // because it is what calls next().
    auto store = [weak, pass, rule, generation, state = std::move(state)] {
        auto self = weak.lock();
        if (!self) return;
        WatchLoop& loop = **self;
        // A list cleared while the batch was built drops the batch; its files must stay new to the state,
        // or they would count as seen and never be processed.
        const bool dropped = loop.host_.queueGeneration() != generation;
        // The rule may have been re-saved or removed while the batch was submitted; a state taken from
        // another folder would make every file of the new one look new.
        const auto& watches = loop.host_.document().watches;
        bool sameFolder = std::any_of(watches.begin(), watches.end(), [&](const WatchRule& now) {
            return now.id == rule.id && now.folderPath == rule.folderPath && now.recursive == rule.recursive;
        });
        if (!loop.host_.queueStorageFailed() && !dropped && sameFolder) {
            // Taken afresh, since the ledger may have changed while the batch was submitted; only
            // this rule's state is replaced.
            WatchLedger ledger = loop.host_.ledger();
            ledger.states[rule.id] = state;
            loop.host_.setLedger(std::move(ledger));
            loop.persistLedger();
        }
        loop.next(pass);
    };
    if (ready.empty()) {
        store();
        return;
    }
    EnqueueRequest batch;
    batch.urls = std::move(ready);
    batch.preset = preset;
    batch.options = host_.processingOptions();
    batch.root = snapshot->outputRoot;
    batch.watchID = rule.id;
    batch.watchBookmark = rule.bookmark;
    batch.batchID = Uuid::random();
    host_.enqueue(batch, store);
}

void WatchLoop::next(const std::shared_ptr<Pass>& pass) {
    ++pass->index;
    visit(pass);
}

void WatchLoop::finish(const std::shared_ptr<Pass>& pass) {
    // Cleared before done runs, so that a done which starts another pass is not refused because of
    // this one.
    host_.watchState().setWatchScanning(false);
    if (pass->done) pass->done();
}

// Moves the rule from ready to failed. As in markReady, a set is written back only if the id was
// really in it, which spares the host needless updates.
void WatchLoop::markFailed(const Uuid& id, const std::string& description) {
    auto errors = host_.watchState().watchErrors();
    errors[id] = description;
    host_.watchState().setWatchErrors(std::move(errors));
    auto ready = host_.watchState().watchReady();
    if (ready.erase(id)) host_.watchState().setWatchReady(std::move(ready));
}

void WatchLoop::markReady(const Uuid& id) {
    auto errors = host_.watchState().watchErrors();
    if (errors.erase(id)) host_.watchState().setWatchErrors(std::move(errors));
    auto ready = host_.watchState().watchReady();
    if (ready.insert(id).second) host_.watchState().setWatchReady(std::move(ready));
}

void WatchLoop::persistLedger() {
    // Only the states are carried into the update, leaving the rest of the ledger given to the
    // callback untouched. The copy keeps later changes in memory out of it.
    auto states = host_.ledger().states;
    host_.updateLedger([states](WatchLedger& ledger) { ledger.states = states; });
}

}  // namespace mirelo::app
