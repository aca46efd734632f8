// The state parts' setters: each publishes only a real change, except the clipboard result. The queue's
// list changes announce the rows they touch and keep the queue's tally.
#include "mirelo/app/ModelState.h"

#include <QTimer>

#include <algorithm>

#include "Publish.h"

namespace mirelo::app {

// Reads the id index instead of scanning the list. The answer holds only until the next removal or
// replacement, as rows shift then.
std::optional<std::size_t> QueueState::rowOf(const Uuid& id) const {
    const auto found = rows_.find(id);
    if (found == rows_.end()) return std::nullopt;
    return found->second;
}

// Adds a job's share to the tally with sign +1 and takes it out with -1. Both calls must see the
// job in the same state, or the totals drift.
void QueueState::count(const ImageJob& job, int sign) {
    using Status = ImageJob::Status;
    switch (job.status) {
        case Status::waiting: (job.needsResume ? tally_.awaitingResume : tally_.waiting) += sign; break;
        case Status::processing: tally_.processing += sign; break;
        // A completed job counts twice, as completed and, by falling through, as ended. With 1000
        // bytes in and 400 out it adds 600 to the savings; an output larger than its input lowers
        // them.
        case Status::completed:
            tally_.completed += sign;
            tally_.savedBytes += sign * (job.inputBytes - job.outputBytes());
            [[fallthrough]];
        default: tally_.ended += sign; break;
    }
    tally_.outputs += sign * static_cast<std::int64_t>(job.preset.outputs.size());
}

void QueueState::append(std::vector<ImageJob> jobs) {
    if (jobs.empty()) return;
    const std::size_t first = jobs_.size();
    // Grown geometrically: a batch arrives in parts, and reserving each part's exact room would move the
    // whole list once a part.
    if (jobs_.capacity() < first + jobs.size()) jobs_.reserve(std::max(first + jobs.size(), 2 * jobs_.capacity()));
    for (auto& job : jobs) {
        // Counting and indexing come before the move below, which may empty the job's id and
        // outputs.
        count(job, +1);
        // The first job with an id is the one its id finds, as a front-to-back search would.
        rows_.emplace(job.id, jobs_.size());
        jobs_.push_back(std::move(job));
    }
    emit rowsInserted(static_cast<int>(first), static_cast<int>(jobs_.size() - first));
    emit jobsChanged();
    scheduleSummary();
}

void QueueState::replace(std::vector<ImageJob> jobs) {
    jobs_ = std::move(jobs);
    // The old start position says nothing about the new list, so the search begins again at the
    // front.
    startableFrom_ = 0;
    rows_.clear();
    tally_ = {};
    for (std::size_t row = 0; row < jobs_.size(); ++row) {
        count(jobs_[row], +1);
        rows_.emplace(jobs_[row].id, row);
    }
    emit jobsReset();
    emit jobsChanged();
    scheduleSummary();
}

void QueueState::removeAt(std::size_t row) {
    if (row >= jobs_.size()) return;
    // Listeners are told before the erase, while the row still holds its job, and again once it is
    // gone.
    emit rowsAboutToBeRemoved(static_cast<int>(row), 1);
    count(jobs_[row], -1);
    jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(row));
    // Keeps the position on the same job: with 4 stored, removing row 2 makes it 3. Removing row 4
    // itself leaves 4, now the job that followed.
    if (row < startableFrom_) --startableFrom_;
    // Every later row has moved up, and a duplicate of the removed id may now be the first one, so
    // the index is built anew.
    rows_.clear();
    for (std::size_t i = 0; i < jobs_.size(); ++i) rows_.emplace(jobs_[i].id, i);
    emit rowsRemoved(static_cast<int>(row), 1);
    emit jobsChanged();
    scheduleSummary();
}

// Takes the job out of the tally in its old state and puts it back in its new one. The callback
// gets a reference into the list, so it must not add or remove jobs.
void QueueState::change(std::size_t row, const std::function<void(ImageJob&)>& change) {
    if (row >= jobs_.size()) return;
    ImageJob& job = jobs_[row];
    const Uuid id = job.id;
    count(job, -1);
    change(job);
    count(job, +1);
    // A job made startable again ahead of the stored position pulls it back: with 7 stored and row
    // 3 waiting again, it becomes 3.
    if (row < startableFrom_ && startable(job)) startableFrom_ = row;
    if (job.id != id) {
        rows_.clear();
        for (std::size_t i = 0; i < jobs_.size(); ++i) rows_.emplace(jobs_[i].id, i);
    }
    emit rowChanged(static_cast<int>(row));
    emit jobsChanged();
    scheduleSummary();
}

bool QueueState::startable(const ImageJob& job) {
    return job.status == ImageJob::Status::waiting && !job.needsResume;
}

// No row before the stored position is startable, so the scan resumes there rather than at the
// front. Returns the list's size when no job can start.
std::size_t QueueState::firstStartable() {
    startableFrom_ = std::min(startableFrom_, jobs_.size());
    while (startableFrom_ < jobs_.size() && !startable(jobs_[startableFrom_])) ++startableFrom_;
    return startableFrom_;
}

void QueueState::scheduleSummary() {
    if (summaryPending_) return;
    // Further changes before the timer fires share this one signal, so a burst of edits gives a
    // single summary update.
    summaryPending_ = true;
    // The queue's own timer, so it never fires into a queue that is gone.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a listener that changes the queue can schedule another
        // summary.
        summaryPending_ = false;
        emit summaryChanged();
    });
}

void QueueState::setPaused(bool value) {
    if (!assign(paused_, value)) return;
    emit pausedChanged();
    scheduleSummary();
}
void QueueState::setImporting(bool value) {
    if (!assign(importing_, value)) return;
    emit importingChanged();
    scheduleSummary();
}
// No value and zero are different here: going from none to 0 is a change and is announced.
void QueueState::setFolderScanCount(std::optional<std::int64_t> value) {
    if (!assign(folderScanCount_, value)) return;
    emit folderScanCountChanged();
    scheduleSummary();
}

void WatchState::setWatchErrors(std::map<Uuid, std::string> value) {
    if (assign(watchErrors_, std::move(value))) emit watchErrorsChanged();
}
void WatchState::setWatchReady(std::set<Uuid> value) {
    if (assign(watchReady_, std::move(value))) emit watchReadyChanged();
}
void WatchState::setWatchNeedsResume(std::set<Uuid> value) {
    if (assign(watchNeedsResume_, std::move(value))) emit watchNeedsResumeChanged();
}
void WatchState::setEditingWatch(std::optional<WatchRule> value) {
    if (assign(editingWatch_, std::move(value))) emit editingWatchChanged();
}

void ClipboardState::setClipboardIssue(std::optional<std::string> value) {
    if (assign(clipboardIssue_, std::move(value))) emit clipboardIssueChanged();
}
void ClipboardState::setClipboardResult(std::optional<ClipboardResult> value) {
    clipboardResult_ = std::move(value);
    emit clipboardResultChanged();
}
void ClipboardState::setClipboardImporting(bool value) {
    if (assign(clipboardImporting_, value)) emit clipboardImportingChanged();
}

}  // namespace mirelo::app
