// The scheduler: head-of-line admission under the limits, the busy test, and resuming restored jobs.
#include "mirelo/app/AppModel.h"

#include "mirelo/app/Admission.h"

namespace mirelo::app {

void AppModel::schedule() {
    if (paused_ || queueStorageFailed_) return;
    std::optional<std::int64_t> preference;
    if (const auto preferences = preferences_.lock()) preference = preferences->concurrency();
    const std::int64_t limit = concurrencyLimit(preference);
    while (static_cast<std::int64_t>(flags_.size()) < limit) {
        const std::int64_t physical = services_.physicalMemory ? services_.physicalMemory() : physicalMemoryBytes();
        std::vector<RunningWork> running;
        for (const auto& [id, job] : flags_) running.push_back(job.work);
        const auto index = nextAdmission(jobs_, running, limit, memoryBudget(physical), queue_.firstStartable());
        if (!index) return;
        // A job starts only once the journal holds it, so whatever it commits belongs to a restorable job.
        if (!journalHoldsEveryJob_ || unjournalled_.count(jobs_[*index].id) != 0) {
            flushJournal();
            if (queueStorageFailed_) return;
        }
        const Uuid id = jobs_[*index].id;
        const RunningWork work = runningWork(jobs_[*index]);
        changeJob(id, [](ImageJob& job) { job.status = ImageJob::Status::processing; });
        auto flag = std::make_shared<CancellationFlag>();
        flags_[id] = RunningJob{flag, work};
        const ImageJob* job = findJob(id);
        if (job) startJob(*job, flag);
    }
}

bool AppModel::isBusy() const {
    if (importing_ || clipboardState_.clipboardImporting() || !flags_.empty()) return true;
    const QueueTally& tally = queue_.tally();
    if (tally.processing > 0) return true;
    // After a journal failure nothing starts again, so waiting jobs would keep the model busy for ever
    // and a "wait, then quit" would never end.
    if (queueStorageFailed_) return false;
    return tally.waiting > 0;
}

bool AppModel::waitingForResume() const { return queue_.tally().awaitingResume > 0; }

void AppModel::resumePending() {
    if (queueStorageFailed_) return;
    std::vector<Uuid> waiting;
    for (const auto& job : jobs_)
        if (job.status == ImageJob::Status::waiting) waiting.push_back(job.id);
    for (const auto& id : waiting) {
        const ImageJob* job = findJob(id);
        if (!job) continue;
        std::optional<std::filesystem::path> source;
        std::optional<std::filesystem::path> root;
        bool failed = false;
        try {
            if (job->sourceBookmark) source = FolderAccess::resolve(job->sourceBookmark);
            if (job->rootBookmark) root = FolderAccess::resolve(job->rootBookmark);
        } catch (...) {
            failed = true;
        }
        if (failed) {
            changeJob(id, [](ImageJob& j) { j.status = ImageJob::Status::failed; });
            changeJob(id, [](ImageJob& j) { j.error = ProcessingError::folderUnavailable().errorDescription(); });
            continue;
        }
        changeJob(id, [&](ImageJob& j) {
            if (source) j.source = *source;
            if (root) j.root = *root;
            j.needsResume = false;
        });
    }
    queue_.setPaused(false);
    schedule();
}

}  // namespace mirelo::app
