// The queue journal's writes: coalesced within the interval, taken as text on the main thread and
// written in order on the journal's own thread, each settled once it is on disk.
#include "mirelo/app/AppModel.h"

#include <mutex>

#include "mirelo/app/CommitLog.h"
#include "mirelo/app/QueueJournal.h"

namespace mirelo::app {

struct AppModel::JournalOutcomes {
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
    if (!journalOutcomes_) journalOutcomes_ = std::make_shared<JournalOutcomes>();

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
    if (!services_.journalWrites) {
        work();
        return settleJournalWrites();
    }
    std::weak_ptr<BackgroundTasks> tasks = services_.tasks;
    services_.journalWrites->run([work = std::move(work), tasks, self = QPointer<AppModel>(this)] {
        work();
        if (const auto live = tasks.lock()) live->post([self] {
            if (self) self->journalWritten();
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

}  // namespace mirelo::app
