// The queue journal's writes: coalesced within the interval, taken as text on the main thread and
// written in order on the journal's own thread, each settled once it is on disk; the output ledger's
// appends go the same way.
#include "mirelo/app/AppModel.h"

#include <mutex>

#include "mirelo/app/CommitLog.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/app/QueueJournal.h"

namespace mirelo::app {

struct AppModel::WriteOutcomes {
    std::mutex mutex;
    std::deque<bool> written;
    // After a failed write the later ones are not tried: the queue is paused and said to be unsaved.
    bool failed = false;

    bool failedBefore() {
        std::lock_guard lock(mutex);
        return failed;
    }
    void add(bool ok) {
        std::lock_guard lock(mutex);
        written.push_back(ok);
        failed = failed || !ok;
    }
    std::deque<bool> take() {
        std::lock_guard lock(mutex);
        return std::exchange(written, {});
    }
};

void AppModel::persistQueue() {
    writeJournal();
    if (services_.journalWrites) services_.journalWrites->wait();
    settleJournalWrites();
}

void AppModel::flushJournal() {
    if (!ready_) return;
    if (journalDirty_) return persistQueue();
    if (journalWrites_.empty()) return;
    if (services_.journalWrites) services_.journalWrites->wait();
    settleJournalWrites();
}

void AppModel::journalChanged() {
    journalDirty_ = true;
    if (journalTask_) return;
    if (!services_.timer) return writeJournal();
    QPointer<AppModel> self(this);
    journalTask_ = services_.timer->after(journalInterval, [self] {
        if (!self) return;
        self->journalTask_.reset();
        if (self->journalDirty_) self->writeJournal();
    });
}

void AppModel::writeJournal() {
    if (journalTask_) journalTask_->cancel();
    journalTask_.reset();
    journalDirty_ = false;
    if (queueStorageFailed_) return;
    if (!journalOutcomes_) journalOutcomes_ = std::make_shared<WriteOutcomes>();

    JournalWrite write;
    write.listEpoch = listEpoch_;
    write.jobs = std::exchange(unjournalled_, {});
    // A job that runs may still commit after the text is taken; its notes stay until a later write.
    for (auto it = commitNotes_.begin(); it != commitNotes_.end();) {
        if (flags_.count(*it) != 0) {
            ++it;
            continue;
        }
        write.notes.insert(*it);
        it = commitNotes_.erase(it);
    }
    journalWrites_.push_back(std::move(write));

    // Only the texts' pointers are taken here; the writer joins them, so a long queue's 10 MB is never
    // copied on the main thread.
    auto work = [file = dataDirectory() / QueueJournal::fileName, texts = encodedJobs_.take(jobs_),
                 outcomes = journalOutcomes_] {
        bool written = false;
        if (!outcomes->failedBefore()) {
            try {
                QueueJournal::write(file, QueueJournal::join(texts));
                written = true;
            } catch (...) {
            }
        }
        outcomes->add(written);
    };
    writeInTurn(std::move(work), &AppModel::journalWritten);
}

void AppModel::writeInTurn(std::function<void()> work, void (AppModel::*settle)()) {
    if (!services_.journalWrites) {
        work();
        return (this->*settle)();
    }
    std::weak_ptr<BackgroundTasks> tasks = services_.tasks;
    services_.journalWrites->run([work = std::move(work), tasks, settle, self = QPointer<AppModel>(this)] {
        work();
        if (const auto live = tasks.lock()) live->post([self, settle] {
            if (self) (self.data()->*settle)();
        });
    });
}

void AppModel::journalWritten() {
    settleJournalWrites();
    if (!std::exchange(scheduleAfterJournal_, false)) return;
    schedule();
    quitCheck();
}

void AppModel::settleJournalWrites() {
    if (!journalOutcomes_) return;
    for (const bool written : journalOutcomes_->take()) {
        if (journalWrites_.empty()) break;
        JournalWrite write = std::move(journalWrites_.front());
        journalWrites_.pop_front();
        // The drop has come to its end either way: on disk, or said to be unsaved. A new drop since then
        // has a marker of its own.
        if (write.endsDrop && !dropPending_) removeDropMarker();
        if (!written) {
            // Nothing later reaches the disk either; the notes stay, and a restart finds them.
            commitNotes_.merge(write.notes);
            if (queueStorageFailed_) continue;
            queueStorageFailed_ = true;
            queue_.setPaused(true);
            // The jobs stay in memory only: the notice says they will not come back after a restart.
            setMessage("queue_not_saved");
            continue;
        }
        if (write.listEpoch == listEpoch_) journalHoldsEveryJob_ = true;
        // A job started again since the text was taken notes new commits in the same file: it stays.
        for (const Uuid& id : write.notes)
            if (commitNotes_.count(id) == 0) CommitLog::discard(dataDirectory(), id);
    }
}

bool AppModel::journalHolds(const Uuid& id) const {
    if (!journalHoldsEveryJob_ || unjournalled_.count(id) != 0) return false;
    for (const JournalWrite& write : journalWrites_)
        if (write.jobs.count(id) != 0) return false;
    return true;
}

bool AppModel::journalWillHold(const Uuid& id) const {
    if (unjournalled_.count(id) != 0) return false;
    if (journalHoldsEveryJob_) return true;
    for (const JournalWrite& write : journalWrites_)
        if (write.listEpoch == listEpoch_) return true;
    return false;
}

// ---- the output ledger's appends ----

void AppModel::recordLedgerOutputs(const std::vector<std::filesystem::path>& outputs,
                                   const std::filesystem::path& source) {
    if (storageError_ || outputs.empty()) return;
    std::vector<WatchLedger::Record> records;
    try {
        records = OutputLedgerStore::recordsFor(outputs, source);
    } catch (...) {
        return ledgerFailed();
    }
    // The watch loop sees the outputs as ours at once; the file has them once the append is settled.
    for (const WatchLedger::Record& record : records) ledger_.apply(record);
    if (!ledgerAppends_) ledgerAppends_ = std::make_shared<const OutputLedgerStore>(ledgerStore_->url());
    if (!ledgerOutcomes_) ledgerOutcomes_ = std::make_shared<WriteOutcomes>();
    pendingLedgerRecords_.push_back(records);
    writeInTurn(
        [store = ledgerAppends_, records = std::move(records), outcomes = ledgerOutcomes_] {
            bool written = false;
            if (!outcomes->failedBefore()) {
                try {
                    store->append(records);
                    written = true;
                } catch (...) {
                }
            }
            outcomes->add(written);
        },
        &AppModel::settleLedgerAppends);
}

void AppModel::settleLedgerAppends() {
    if (!ledgerOutcomes_) return;
    for (const bool written : ledgerOutcomes_->take()) {
        if (pendingLedgerRecords_.empty()) break;
        pendingLedgerRecords_.pop_front();
        if (!written && !storageError_) ledgerFailed();
    }
}

void AppModel::setLedger(WatchLedger ledger) {
    ledger_ = std::move(ledger);
    applyPendingLedgerRecords();
}

void AppModel::applyPendingLedgerRecords() {
    for (const auto& records : pendingLedgerRecords_)
        for (const WatchLedger::Record& record : records) ledger_.apply(record);
}

void AppModel::ledgerFailed() {
    storageError_ = true;
    watch_.setWatchReady({});
    setMessage("watch_storage_error");
}

}  // namespace mirelo::app
