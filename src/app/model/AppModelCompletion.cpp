// Finishing batches: clipboard outcome, output folders, and the sound and notification, watched folders deferred.
#include "mirelo/app/AppModel.h"

#include <algorithm>
#include <set>

namespace mirelo::app {
namespace {

// Each watched batch that ends starts this wait afresh, so batches ending close together share one
// notice.
constexpr std::chrono::milliseconds watchNoticeDelay{5000};

}  // namespace

// Ends each batch that is fully built and has no waiting or processing job. It may be called after
// any change to the jobs, because an ended batch leaves batches_ and is not reported again.
void AppModel::finishBatches() {
    // The loop runs over a copy because it erases from batches_ on the way.
    const auto entries = batches_;
    for (const auto& [id, entry] : entries) {
        // Without this check, a batch still being built would be ended as soon as none of its jobs
        // so far was unfinished.
        if (entry.building) continue;
        // A named copy: a lambda may not capture a structured binding in every compiler the build takes.
        const Uuid batchID = id;
        // Jobs end in queue order, so an unfinished one is found soonest from the back; a batch's jobs
        // are copied only once it has ended.
        const bool unfinished = std::any_of(jobs_.rbegin(), jobs_.rend(), [&](const ImageJob& job) {
            return job.batchID == batchID && job.isWaitingOrProcessing();
        });
        if (unfinished) continue;
        batches_.erase(batchID);

        // What the batch's end needs is read in one pass over the list; only a clipboard batch (a few
        // items) is copied, for the clipboard write.
        std::int64_t completedCount = 0;
        // Counts the jobs still listed, which can be fewer than entry.count. If a batch counted as
        // 3 has one job removed and two completed, the notice says 2/2, while the clipboard
        // outcome is 2 of 3 and "clipboard_incomplete".
        std::int64_t total = 0;
        bool watched = false;
        // A set, so a folder holding several outputs of the batch is opened once.
        std::set<std::filesystem::path> folders;
        std::vector<ImageJob> batchJobs;
        for (const auto& job : jobs_) {
            if (job.batchID != batchID) continue;
            ++total;
            if (job.status == ImageJob::Status::completed) ++completedCount;
            watched = watched || job.watchID.has_value();
            if (entry.openFolder)
                for (const auto& result : job.results)
                    if (result.output && result.output->url) folders.insert(result.output->url->parent_path());
            if (entry.clipboard) batchJobs.push_back(job);
        }

        if (entry.clipboard) {
            ClipboardBridge& watcher = clipboard();
            std::string result;
            if (completedCount == entry.count && entry.clipboard->autoCopy) {
                // An equal change count means the clipboard still holds what it held when the
                // batch recorded it. Even then the write needs this batch to be the pending one;
                // otherwise the files are only saved.
                if (watcher.changeCount() == entry.clipboard->change) {
                    const auto pending = watcher.pendingWriteID();
                    result = pending && *pending == batchID ? watcher.write(batchJobs) : "clipboard_saved_only";
                } else {
                    result = "clipboard_copy_changed";
                }
            } else if (completedCount == entry.count) {
                result = "batch_finished";
            } else {
                result = "clipboard_incomplete";
            }
            // This comes after the outcome is settled, since pendingWriteID is read above, and it
            // runs whether or not anything was written.
            watcher.invalidateWriteback(batchID);
            clipboardState_.setClipboardResult(ClipboardResult{completedCount, entry.count, result});
        }

        if (entry.openFolder && services_.fileManager)
            for (const auto& folder : folders) services_.fileManager->openFolder(folder, {});

        const CompletionSummary summary{completedCount, total, entry.notify, entry.sound};
        // One job with a watchID makes the whole batch count as watched. Its numbers are added to
        // the shared notice, which asks for a sound or notification if any merged batch did.
        if (watched) {
            watchNotice_.completed += summary.completed;
            watchNotice_.total += summary.total;
            watchNotice_.notify = watchNotice_.notify || summary.notify;
            watchNotice_.sound = watchNotice_.sound || summary.sound;
            deferWatchNotice();
        } else {
            deliverCompletion(summary);
        }
    }
}

// Replaces any running wait with a new one. Without a timer service nothing is scheduled and the
// totals stay in watchNotice_.
void AppModel::deferWatchNotice() {
    if (watchNoticeTask_) watchNoticeTask_->cancel();
    watchNoticeTask_.reset();
    if (!services_.timer) return;
    // The pointer turns null when the model is destroyed, so a late timer call does nothing.
    QPointer<AppModel> self(this);
    watchNoticeTask_ = services_.timer->after(watchNoticeDelay, [self] {
        if (!self) return;
        if (self->watch_.watchScanning()) return self->deferWatchNotice();
        // Unfinished watched jobs put the notice off for another full wait. Those marked
        // needsResume do not, or they could hold it back for as long as they sit in the queue.
        for (const auto& job : self->jobs_)
            if (job.watchID && job.isWaitingOrProcessing() && !job.needsResume) return self->deferWatchNotice();
        self->flushWatchNotice();
    });
}

void AppModel::flushWatchNotice() {
    if (watchNoticeTask_) watchNoticeTask_->cancel();
    watchNoticeTask_.reset();
    // The totals are copied and reset before delivery, so the next watched batch starts from zero.
    const CompletionSummary summary = watchNotice_;
    watchNotice_ = CompletionSummary{};
    deliverCompletion(summary);
}

void AppModel::deliverCompletion(const CompletionSummary& summary) {
    if (summary.total < 1 || quitWhenFinished_) return;
    const auto preferences = preferences_.lock();
    // The sound depends on its own preference and plays even when no notification is shown.
    if (summary.sound && preferences && preferences->playSound() && services_.sound) services_.sound->play();
    if (!summary.notify || !preferences || !preferences->notifyOnComplete() || !services_.notifier) return;

    NotificationContent content;
    content.identifier = Uuid::random().string();
    content.title = "Mirelo";
    content.body = preferences->text("batch_finished") + " \u00B7 " + std::to_string(summary.completed) + "/" +
                   std::to_string(summary.total);

    QPointer<AppModel> self(this);
    auto refuse = [self] {
        if (!self) return;
        const auto current = self->preferences_.lock();
        self->setNotificationIssue(current ? std::optional<std::string>(current->text("notification_denied"))
                                           : std::nullopt);
    };
    const std::shared_ptr<Notifier> notifier = services_.notifier;
    // Both answers may arrive after this function has returned, so the callbacks hold copies of
    // the content and a shared notifier. A denied permission and a failed delivery end in the same
    // issue text.
    notifier->requestAuthorization([self, notifier, content, refuse](bool granted) {
        if (!self) return;
        if (!granted) return refuse();
        notifier->add(content, [refuse](bool delivered) {
            if (!delivered) refuse();
        });
    });
}

}  // namespace mirelo::app
