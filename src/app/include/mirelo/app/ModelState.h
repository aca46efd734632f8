// The parts of the model's state a view binds to, each with its own change signals.
#pragma once

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "mirelo/app/ClipboardBridge.h"
#include "mirelo/app/ImageJob.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/Uuid.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::app {

class AppModel;

// Completion settings of a batch that still has jobs.
struct BatchEntry {
    bool openFolder = false;
    bool notify = false;
    bool sound = false;
    struct Clipboard {
        bool autoCopy = false;
        std::int64_t change = 0;
        bool operator==(const Clipboard&) const = default;
    };
    std::optional<Clipboard> clipboard;
    std::int64_t count = 0;
    // Its jobs are still being built: it cannot have ended yet.
    bool building = false;

    bool operator==(const BatchEntry&) const = default;
};

// Counts over the whole queue, kept up to date with each change so a summary never walks the list.
struct QueueTally {
    std::int64_t waiting = 0;         // waiting and free to start
    std::int64_t awaitingResume = 0;  // waiting for the user's resume
    std::int64_t processing = 0;
    std::int64_t completed = 0;
    std::int64_t ended = 0;       // neither waiting nor processing
    std::int64_t outputs = 0;     // the outputs the jobs' presets ask for
    std::int64_t savedBytes = 0;  // over the completed jobs; negative when they grew

    bool operator==(const QueueTally&) const = default;
};

// The job queue: its jobs and batches, the pause, and the import under way. The model changes the
// jobs and batches (and journals them); the flags are set through their setters.
//
// A list view follows the row signals, each naming the rows it concerns; the title, footer, tray and
// the other summaries follow `summaryChanged`, which comes at most once per event-loop turn however many
// jobs changed in it.
class QueueState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool importing READ importing WRITE setImporting NOTIFY importingChanged)

public:
    const std::vector<ImageJob>& jobs() const { return jobs_; }
    const std::map<Uuid, BatchEntry>& batches() const { return batches_; }
    bool paused() const { return paused_; }
    bool importing() const { return importing_; }
    // Items a folder import has found so far; no value when no folder scan runs.
    std::optional<std::int64_t> folderScanCount() const { return folderScanCount_; }
    const QueueTally& tally() const { return tally_; }
    // The row of the listed job with this id.
    std::optional<std::size_t> rowOf(const Uuid& id) const;

    void setPaused(bool value);
    void setImporting(bool value);
    void setFolderScanCount(std::optional<std::int64_t> value);

signals:
    // After any change of the list, whatever it was.
    void jobsChanged();
    // Jobs [first, first + count) were added.
    void rowsInserted(int first, int count);
    // Jobs [first, first + count) are about to go, and are gone.
    void rowsAboutToBeRemoved(int first, int count);
    void rowsRemoved(int first, int count);
    // The job in this row changed in place.
    void rowChanged(int row);
    // The whole list was replaced.
    void jobsReset();
    // Something a summary shows changed during this turn of the event loop.
    void summaryChanged();
    void pausedChanged();
    void importingChanged();
    void folderScanCountChanged();

private:
    friend class AppModel;
    void append(std::vector<ImageJob> jobs);
    void replace(std::vector<ImageJob> jobs);
    void removeAt(std::size_t row);
    void change(std::size_t row, const std::function<void(ImageJob&)>& change);
    void count(const ImageJob& job, int sign);
    void scheduleSummary();
    // The row from which the first startable job (waiting, not awaiting resume) is to be sought: every
    // row before it holds none. The search goes on from where the last one stopped, so starting jobs
    // one after another reads each row once, not the whole list each time.
    std::size_t firstStartable();
    static bool startable(const ImageJob& job);

    std::vector<ImageJob> jobs_;
    std::unordered_map<Uuid, std::size_t> rows_;
    QueueTally tally_;
    bool summaryPending_ = false;
    std::size_t startableFrom_ = 0;
    std::map<Uuid, BatchEntry> batches_;
    bool paused_ = false;
    bool importing_ = false;
    std::optional<std::int64_t> folderScanCount_;
};

// The preset document; only the model's document operations change it.
class PresetState : public QObject {
    Q_OBJECT

public:
    const PresetDocument& document() const { return document_; }

signals:
    void documentChanged();

private:
    friend class AppModel;
    PresetDocument document_;
};

// The watched folders' state beside their rules: failures, folders that are ready, rules waiting for
// a resume, the rule being edited, and whether a pass runs.
class WatchState : public QObject {
    Q_OBJECT

public:
    const std::map<Uuid, std::string>& watchErrors() const { return watchErrors_; }
    const std::set<Uuid>& watchReady() const { return watchReady_; }
    const std::set<Uuid>& watchNeedsResume() const { return watchNeedsResume_; }
    const std::optional<WatchRule>& editingWatch() const { return editingWatch_; }
    bool watchScanning() const { return watchScanning_; }

    void setWatchErrors(std::map<Uuid, std::string> value);
    void setWatchReady(std::set<Uuid> value);
    void setWatchNeedsResume(std::set<Uuid> value);
    void setEditingWatch(std::optional<WatchRule> value);
    // A pass is internal to the loop; nothing shows it, so it has no signal.
    void setWatchScanning(bool value) { watchScanning_ = value; }

signals:
    void watchErrorsChanged();
    void watchReadyChanged();
    void watchNeedsResumeChanged();
    void editingWatchChanged();

private:
    std::map<Uuid, std::string> watchErrors_;
    std::set<Uuid> watchReady_;
    std::set<Uuid> watchNeedsResume_;
    std::optional<WatchRule> editingWatch_;
    bool watchScanning_ = false;
};

// The clipboard watcher's state: its standing issue, the last batch's result, and a copy being staged.
class ClipboardState : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool clipboardImporting READ clipboardImporting WRITE setClipboardImporting NOTIFY clipboardImportingChanged)

public:
    const std::optional<std::string>& clipboardIssue() const { return clipboardIssue_; }
    const std::optional<ClipboardResult>& clipboardResult() const { return clipboardResult_; }
    bool clipboardImporting() const { return clipboardImporting_; }

    void setClipboardIssue(std::optional<std::string> value);
    // Publishes every result, also one equal to the last: each batch's result is news.
    void setClipboardResult(std::optional<ClipboardResult> value);
    void setClipboardImporting(bool value);

signals:
    void clipboardIssueChanged();
    void clipboardResultChanged();
    void clipboardImportingChanged();

private:
    std::optional<std::string> clipboardIssue_;
    std::optional<ClipboardResult> clipboardResult_;
    bool clipboardImporting_ = false;
};

}  // namespace mirelo::app
