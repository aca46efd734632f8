// The scheduler: head-of-line admission under the limits, the busy test, and resuming restored jobs.
#include "mirelo/app/AppModel.h"

#include "mirelo/app/Admission.h"

#include <algorithm>
#include <limits>

namespace mirelo::app {

void AppModel::schedule() {
    if (paused_ || queueStorageFailed_) return dropPrepared();
    std::optional<std::int64_t> preference;
    if (const auto preferences = preferences_.lock()) preference = preferences->concurrency();
    const std::int64_t limit = concurrencyLimit(preference);
    while (static_cast<std::int64_t>(flags_.size()) < limit) {
        const std::int64_t physical = services_.physicalMemory ? services_.physicalMemory() : physicalMemoryBytes();
        std::vector<RunningWork> running;
        for (const auto& [id, job] : flags_) running.push_back(job.work);
        const auto index = nextAdmission(jobs_, running, limit, memoryBudget(physical), queue_.firstStartable());
        if (!index) break;
        const Uuid id = jobs_[*index].id;
        // A job starts only once the journal holds it, so whatever it commits belongs to a restorable job.
        if (!journalHolds(id)) {
            if (!journalWillHold(id)) writeJournal();
            if (queueStorageFailed_) return dropPrepared();
            if (!journalHolds(id)) {
                scheduleAfterJournal_ = true;
                break;
            }
        }
        const RunningWork work = runningWork(jobs_[*index]);
        std::optional<PreparedJob> prepared = takePrepared(jobs_[*index]);
        changeJob(id, [](ImageJob& job) { job.status = ImageJob::Status::processing; });
        if (prepared) {
            flags_[id] = RunningJob{prepared->flag, work};
            commitNotes_.insert(id);
            prepared->gate->open();
            continue;
        }
        auto flag = std::make_shared<CancellationFlag>();
        flags_[id] = RunningJob{flag, work};
        const ImageJob* job = findJob(id);
        if (job) startJob(*job, flag);
    }
    prepareAhead(limit);
}

std::optional<AppModel::PreparedJob> AppModel::takePrepared(const ImageJob& job) {
    const auto found = prepared_.find(job.id);
    if (found == prepared_.end()) return std::nullopt;
    PreparedJob prepared = std::move(found->second);
    prepared_.erase(found);
    // Work started from another version of the job or of its source would commit what the user no longer
    // has: it is given up and the job starts afresh.
    if (prepared.started == job && prepared.source && prepared.source == platform::readFileVersionOrNone(job.source))
        return prepared;
    prepared.giveUp();
    return std::nullopt;
}

void AppModel::prepareAhead(std::int64_t limit) {
    const std::int64_t room =
        static_cast<std::int64_t>(services_.jobsInHand) - std::max(limit, static_cast<std::int64_t>(flags_.size()));
    std::set<Uuid> keep;
    if (room > 0) {
        const std::int64_t physical = services_.physicalMemory ? services_.physicalMemory() : physicalMemoryBytes();
        const std::int64_t budget = memoryBudget(physical);
        // What the running and the prepared jobs hold; saturated, as absurd stored sizes may overflow.
        std::int64_t holding = 0;
        const auto hold = [&holding](std::int64_t estimate) {
            if (__builtin_add_overflow(holding, estimate, &holding)) holding = std::numeric_limits<std::int64_t>::max();
        };
        for (const auto& [id, job] : flags_) hold(job.work.estimate);
        // Strictly the next waiting jobs: the first one that cannot be prepared ends the pass, as admission
        // would take it next.
        for (std::size_t i = queue_.firstStartable(); i < jobs_.size(); ++i) {
            if (static_cast<std::int64_t>(keep.size()) >= room) break;
            const ImageJob& job = jobs_[i];
            if (job.status != ImageJob::Status::waiting || job.needsResume) continue;
            if (!preparableAhead(job)) break;
            const RunningWork work = runningWork(job);
            if (holding > budget || work.estimate > budget - holding) break;
            hold(work.estimate);
            keep.insert(job.id);
            if (prepared_.count(job.id) != 0) continue;
            PreparedJob prepared{std::make_shared<JobGate>(), std::make_shared<CancellationFlag>(), job,
                                 platform::readFileVersionOrNone(job.source), work};
            // A source that cannot be read now is left to its turn, which reports it.
            if (!prepared.source) break;
            startJob(job, prepared.flag, prepared.gate);
            prepared_.emplace(job.id, std::move(prepared));
        }
    }
    for (auto it = prepared_.begin(); it != prepared_.end();) {
        if (keep.count(it->first) != 0) {
            ++it;
            continue;
        }
        it->second.giveUp();
        it = prepared_.erase(it);
    }
}

void AppModel::dropPrepared(const Uuid& id) {
    const auto found = prepared_.find(id);
    if (found == prepared_.end()) return;
    found->second.giveUp();
    prepared_.erase(found);
}

void AppModel::dropPrepared() {
    for (const auto& [id, prepared] : prepared_) prepared.giveUp();
    prepared_.clear();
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
