// The user's queue commands: clear, cancel, remove, retry, reveal, and finishing the work before quitting.
#include "mirelo/app/AppModel.h"

#include <QPointer>

namespace mirelo::app {

// Running jobs are only flagged to stop, whereas the list, the batches and the pending watched
// notice are emptied at once, so cleared work is not announced later.
void AppModel::clearJobs() {
    if (folderScan_) folderScan_->cancel();
    clipboard().invalidateWriteback(std::nullopt);
    if (watchNoticeTask_) watchNoticeTask_->cancel();
    watchNoticeTask_.reset();
    watchNotice_ = CompletionSummary{};
    queueGeneration_ += 1;
    for (auto& [id, running] : flags_) running.flag->cancel();
    dropPrepared();
    batches_.clear();
    setJobs({});
    queue_.setPaused(false);
    // Comes after the list is emptied, so no cleared job still counts as using its clipboard
    // input.
    clipboard().collectUnusedInputs();
}

void AppModel::cancelFolderScan() {
    if (folderScan_) folderScan_->cancel();
}

// A running job is only flagged here and keeps its status until its work stops. A waiting job has
// no work to stop, so its status changes at once, and as it may have been its batch's last
// unfinished job, the batches are checked.
void AppModel::cancel(const Uuid& jobID) {
    if (const ImageJob* job = findJob(jobID); job && job->clipboardFormat)
        clipboard().invalidateWriteback(job->batchID);
    if (const auto running = flags_.find(jobID); running != flags_.end()) {
        running->second.flag->cancel();
        return;
    }
    const ImageJob* job = findJob(jobID);
    if (job && job->status == ImageJob::Status::waiting) {
        dropPrepared(jobID);
        changeJob(jobID, [](ImageJob& j) { j.status = ImageJob::Status::cancelled; });
        finishBatches();
    }
}

// A processing job is cancelled but stays in the list; removing it takes another call once it is
// no longer processing.
void AppModel::remove(const Uuid& jobID) {
    if (const ImageJob* job = findJob(jobID); job && job->status == ImageJob::Status::processing) {
        cancel(jobID);
        return;
    }
    dropPrepared(jobID);
    encodedJobs_.forget(jobID);
    const auto row = queue_.rowOf(jobID);
    if (row) queue_.removeAt(*row);
    if (ready_) journalChanged();
    // The removed job may have been the one its batch was waiting for.
    finishBatches();
    clipboard().collectUnusedInputs();
}

// Only failed or partly finished jobs go back to waiting; for any other status the call does
// nothing.
void AppModel::retry(const Uuid& jobID) {
    const ImageJob* job = findJob(jobID);
    if (!job || (job->status != ImageJob::Status::failed && job->status != ImageJob::Status::partial)) return;
    if (job->clipboardFormat) clipboard().invalidateWriteback(job->batchID);
    changeJob(jobID, [](ImageJob& j) {
        j.status = ImageJob::Status::waiting;
        j.error.reset();
        j.needsResume = false;
    });
    schedule();
}

void AppModel::revealURL(const std::optional<std::filesystem::path>& url) {
    std::error_code error;
    // The error_code form of exists does not throw, so a path that cannot be checked is reported
    // as missing.
    if (url && std::filesystem::exists(*url, error) && !error) {
        if (!services_.fileManager) return;
        // Said, not swallowed: a desktop with neither a file manager nor a default handler shows nothing.
        QPointer<AppModel> self(this);
        services_.fileManager->revealFile(*url, [self](bool shown) {
            if (self && !shown) self->setMessage("reveal_failed");
        });
        return;
    }
    setMessage("output_missing");
}

void AppModel::finishThenQuit(bool cancelWork) {
    // Set before anything is cancelled, because cancelling can end batches and deliverCompletion
    // stays silent once this is true.
    quitWhenFinished_ = true;
    clipboard().stop();
    if (watchTask_) watchTask_->cancel();
    watchTask_.reset();
    cancelOnQuit_ = cancelWork;
    if (cancelWork) {
        if (folderScan_) folderScan_->cancel();
        // The ids are gathered first because cancel changes jobs while it works.
        std::vector<Uuid> ids;
        for (const auto& job : jobs_) ids.push_back(job.id);
        for (const auto& id : ids) cancel(id);
    }
    // A paused queue would never finish its remaining jobs. The final check covers the case where
    // nothing is left to do.
    queue_.setPaused(false);
    schedule();
    quitCheck();
}

}  // namespace mirelo::app
