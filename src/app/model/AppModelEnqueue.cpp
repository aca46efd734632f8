// Job building's two main-thread halves: the start that captures the batch, and the finish that queues it.
#include "mirelo/app/AppModel.h"

#include <set>

#include "mirelo/app/JobBuilder.h"

namespace mirelo::app {

void AppModel::enqueue(const EnqueueRequest& enqueued, std::function<void()> done) {
    const auto& submission = enqueued.clipboard;
    const auto& watchID = enqueued.watchID;
    const bool hasClipboard = submission.has_value();
    if (!hasClipboard) setImporting(true);
    const std::int64_t generation = queueGeneration_;

    BuildRequest request{enqueued,
                         hasClipboard ? submission->naming.timestamp : OutputNamingContext::make(1, now_()).timestamp};
    // A clipboard batch is known by its submission's id.
    if (hasClipboard) request.batchID = submission->id;

    // The preferences are read now, when the batch is queued, not when it ends.
    BatchEntry entry;
    if (const auto preferences = preferences_.lock()) {
        entry.openFolder = !hasClipboard && !watchID && preferences->openOutputFolder();
        entry.notify = preferences->notifyOnComplete();
        entry.sound = preferences->playSound();
    }
    if (hasClipboard) entry.clipboard = BatchEntry::Clipboard{submission->autoCopy, submission->change};

    services_.tasks->run([model = QPointer<AppModel>(this), request, generation, entry,
                          done = std::move(done)]() -> BackgroundTasks::Continuation {
        std::vector<ImageJob> built = buildJobs(request);
        return [model, built = std::move(built), request, generation, entry, done]() mutable {
            if (!model) return;
            model->finishEnqueue(std::move(built), request, generation, entry);
            if (done) done();
        };
    });
}

void AppModel::finishEnqueue(std::vector<ImageJob> built, const EnqueueRequest& request, std::int64_t generation,
                             BatchEntry entry) {
    const bool hasClipboard = request.clipboard.has_value();
    const auto& folderImport = request.folderImport;
    const Uuid& batchID = request.batchID;
    if (generation != queueGeneration_) {
        if (!hasClipboard) setImporting(false);
        quitCheck();
        return;
    }
    if (folderImport) {
        std::set<std::string> queued;
        for (const auto& job : jobs_)
            if (job.isWaitingOrProcessing()) queued.insert(resolvedPath(job.source));
        std::erase_if(built, [&](const ImageJob& job) {
            const std::string key =
                folderImport->sources.count(job.source) != 0 ? job.source.string() : resolvedPath(job.source);
            return queued.count(key) != 0;
        });
        if (built.empty()) {
            setMessage("folder_import_already_queued");
            setImporting(false);
            quitCheck();
            return;
        }
    }

    entry.count = static_cast<std::int64_t>(built.size());
    batches_[batchID] = entry;
    for (auto& job : built)
        if (cancelOnQuit_ && job.status == ImageJob::Status::waiting) job.status = ImageJob::Status::cancelled;
    queue_.append(std::move(built));
    if (ready_) persistQueue();
    if (!hasClipboard) setImporting(false);
    schedule();
    finishBatches();
    quitCheck();
}

}  // namespace mirelo::app
