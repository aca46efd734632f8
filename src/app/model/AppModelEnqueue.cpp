// Job building's two main-thread halves: the start that captures the batch, and the finish that queues it.
#include "mirelo/app/AppModel.h"

#include <algorithm>
#include <memory>
#include <set>

#include "mirelo/app/JobBuilder.h"

namespace mirelo::app {
namespace {

constexpr std::size_t largeBatch = 1000;

}  // namespace

void AppModel::enqueue(const EnqueueRequest& enqueued, std::function<void()> done) {
    enqueue(EnqueueRequest(enqueued), std::move(done));
}

void AppModel::enqueue(EnqueueRequest&& enqueued, std::function<void()> done) {
    const auto& submission = enqueued.clipboard;
    const auto& watchID = enqueued.watchID;
    const bool hasClipboard = submission.has_value();
    if (!hasClipboard) setImporting(true);
    const std::int64_t generation = queueGeneration_;

    std::string timestamp = hasClipboard ? submission->naming.timestamp : OutputNamingContext::make(1, now_()).timestamp;
    BuildRequest request{std::move(enqueued), std::move(timestamp)};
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

    // The request is shared by every part: a batch of thousands of files is copied once, not once a part.
    auto shared = std::make_shared<const BuildRequest>(std::move(request));
    std::weak_ptr<BackgroundTasks> tasks = services_.tasks;
    services_.tasks->run([model = QPointer<AppModel>(this), tasks, shared, generation, entry,
                          done = std::move(done)]() -> BackgroundTasks::Continuation {
        auto deliver = [model, tasks, shared, generation, entry](std::vector<ImageJob> part) {
            QueueJournal::JournalTexts texts = QueueJournal::encodeEach(part);
            if (const auto live = tasks.lock())
                live->post([model, part = std::move(part), texts = std::move(texts), shared, generation, entry]() mutable {
                    if (model) model->takeBuiltPart(std::move(part), std::move(texts), *shared, generation, entry, false);
                });
        };
        std::vector<ImageJob> last = buildJobsInParts(*shared, deliver, PartLimits{});
        QueueJournal::JournalTexts texts = QueueJournal::encodeEach(last);
        return [model, tasks, last = std::move(last), texts = std::move(texts), shared, generation, entry,
                done]() mutable {
            if (model) {
                model->takeBuiltPart(std::move(last), std::move(texts), *shared, generation, entry, true);
                if (done) done();
            }
            // A large batch's request (its file list and scanned sources) is freed off the main thread:
            // ten thousand paths take a frame's time to free.
            if (const auto live = tasks.lock(); live && shared->urls.size() >= largeBatch)
                live->run([doomed = std::move(shared)]() mutable -> BackgroundTasks::Continuation {
                    doomed.reset();
                    return {};
                });
        };
    });
}

void AppModel::takeBuiltPart(std::vector<ImageJob> built, QueueJournal::JournalTexts texts,
                             const EnqueueRequest& request, std::int64_t generation, const BatchEntry& entry, bool last) {
    const bool hasClipboard = request.clipboard.has_value();
    const auto& folderImport = request.folderImport;
    const Uuid& batchID = request.batchID;
    auto endImport = [&] {
        builds_.erase(batchID);
        if (!hasClipboard) setImporting(false);
        quitCheck();
    };
    if (generation != queueGeneration_) {
        if (last) endImport();
        return;
    }
    auto batch = batches_.find(batchID);
    if (batch == batches_.end()) {
        batch = batches_.emplace(batchID, entry).first;
        batch->second.building = true;
    }
    if (folderImport) {
        // Only what other batches queued counts; this batch's own files are distinct already.
        BatchBuild& build = builds_[batchID];
        build.readRows = std::min(build.readRows, jobs_.size());
        for (; build.readRows < jobs_.size(); ++build.readRows) {
            const ImageJob& job = jobs_[build.readRows];
            if (job.batchID != batchID && job.isWaitingOrProcessing()) build.queued.insert(resolvedPath(job.source));
        }
        if (!build.queued.empty()) {
            std::erase_if(built, [&](const ImageJob& job) {
                const std::string key =
                    folderImport->sources.count(job.source) != 0 ? job.source.string() : resolvedPath(job.source);
                return build.queued.count(key) != 0;
            });
        }
    }

    batch->second.count += static_cast<std::int64_t>(built.size());
    if (last) batch->second.building = false;
    if (last && folderImport && batch->second.count == 0) {
        batches_.erase(batch);
        setMessage("folder_import_already_queued");
        return endImport();
    }
    for (auto& job : built) {
        if (cancelOnQuit_ && job.status == ImageJob::Status::waiting) {
            job.status = ImageJob::Status::cancelled;
            texts.erase(job.id);
        }
        unjournalled_.insert(job.id);
    }
    // Texts of jobs left out above are never written: a write keeps only the listed jobs' texts.
    encodedJobs_.adopt(std::move(texts));
    queue_.append(std::move(built));
    if (ready_) {
        // The whole batch is handed to the journal once it is built, and the drop's marker goes once that
        // write is on disk; the parts before are written with the journal's next write. None of them
        // starts before a write that holds it is on disk.
        noteDropJournalling(batchID, last);
        if (last) {
            writeJournal();
        } else {
            journalChanged();
        }
    }
    if (last) {
        builds_.erase(batchID);
        if (!hasClipboard) setImporting(false);
    }
    schedule();
    if (last) finishBatches();
    quitCheck();
}

}  // namespace mirelo::app
