// The windowed application's one model: preset document, job queue, batches, and the state views observe.
#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/app/Admission.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/ClipboardBridge.h"
#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/app/DesktopServices.h"
#include "mirelo/app/EnqueueRequest.h"
#include "mirelo/app/FolderImport.h"
#include "mirelo/app/ImageJob.h"
#include "mirelo/app/JobGate.h"
#include "mirelo/app/JobProcessing.h"
#include "mirelo/app/ModelState.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/app/WatchLoop.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Date.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/WatchLedger.h"
#include "mirelo/core/WatchRule.h"
#include "mirelo/platform/FileStat.h"

namespace mirelo::app {

enum class SettingsPage { general, processing, aiTools, about };
inline constexpr std::array<SettingsPage, 4> allSettingsPages{SettingsPage::general, SettingsPage::processing,
                                                              SettingsPage::aiTools, SettingsPage::about};
std::string_view rawValue(SettingsPage page);
std::optional<SettingsPage> settingsPageFromRaw(std::string_view raw);

struct CompletionSummary {
    std::int64_t completed = 0;
    std::int64_t total = 0;
    bool notify = false;
    bool sound = false;

    bool operator==(const CompletionSummary&) const = default;
};

// Lives on the main thread and is read and changed there only. The parts views bind to (queue,
// presets, watches, clipboard) are objects of their own with their own signals; the model is their
// one owner, and itself the host the watch loop and the clipboard watcher drive. Background work
// (folder scans, job building, processing) hands its results back through the background tasks'
// continuations, which find no model once it is gone.
class AppModel : public QObject, public WatchHost, public ClipboardHost {
    Q_OBJECT
    Q_PROPERTY(bool showPreset READ showPreset WRITE setShowPreset NOTIFY showPresetChanged)

public:
    using Clock = std::function<Date()>;

    // Loads the preset document, the queue journal and the output ledger, in that order. Never fails:
    // every problem ends in `storageError`, `queueStorageFailed` and `message`, and nothing is written.
    AppModel(std::optional<std::filesystem::path> dataDirectory, DesktopServices services,
             JobProcessor processor = pipelineProcessor(), Clock now = currentDate, QObject* parent = nullptr);
    ~AppModel() override;

    // The per-user data directory; the command line and MCP server use the same rule.
    static std::filesystem::path localDataDirectory();

    // ---- published state: the parts a view binds to ----
    QueueState& queueState() { return queue_; }
    const QueueState& queueState() const { return queue_; }
    const PresetState& presetState() const { return presets_; }
    WatchState& watchState() override { return watch_; }
    const WatchState& watchState() const { return watch_; }
    ClipboardState& clipboardState() override { return clipboardState_; }
    const ClipboardState& clipboardState() const { return clipboardState_; }

    // ---- the parts' values the watch loop and the clipboard watcher read through the model ----
    const PresetDocument& document() const override { return document_; }
    const std::vector<ImageJob>& jobs() const override { return jobs_; }
    bool importing() const override { return importing_; }

    // ---- window state of the model's own ----
    SettingsPage settingsPage() const { return settingsPage_; }
    bool showPreset() const { return showPreset_; }
    const std::optional<std::string>& message() const { return message_; }
    const std::optional<std::string>& notificationIssue() const { return notificationIssue_; }

    // Replaces the whole list (announced as a reset) and journals it.
    void setJobs(std::vector<ImageJob> jobs);
    void setSettingsPage(SettingsPage value);
    void setShowPreset(bool value);
    void setMessage(std::optional<std::string> value) override;
    void setNotificationIssue(std::optional<std::string> value);

    // ---- other state ----
    const std::filesystem::path& documentURL() const { return documentURL_; }
    bool storageError() const override { return storageError_; }
    bool queueStorageFailed() const override { return queueStorageFailed_; }
    bool ready() const { return ready_; }
    const WatchLedger& ledger() const override { return ledger_; }
    // The watch loop refreshes the in-memory copy from its lock-free reads; records still on their way
    // to the file stay in it.
    void setLedger(WatchLedger ledger) override;
    // The linked preferences' options, or the defaults when none is linked.
    ProcessingOptions processingOptions() const override;
    std::int64_t queueGeneration() const override { return queueGeneration_; }
    const CompletionSummary& watchNotice() const { return watchNotice_; }
    bool watchNoticePending() const { return watchNoticeTask_ != nullptr; }
    std::size_t runningCount() const override { return flags_.size(); }
    bool isRunning(const Uuid& jobID) const { return flags_.count(jobID) != 0; }
    bool quitWhenFinished() const override { return quitWhenFinished_; }
    bool cancelOnQuit() const { return cancelOnQuit_; }
    const Clock& now() const { return now_; }

    // The preferences store is owned by the application and linked by the main window; held weakly.
    void setPreferences(const std::shared_ptr<AppPreferences>& preferences) { preferences_ = preferences; }
    std::shared_ptr<AppPreferences> preferences() const { return preferences_.lock(); }
    void setPicker(std::shared_ptr<FilePicker> picker) { services_.picker = std::move(picker); }
    // The application delegate's answer to a deferred termination request; given at most once.
    void setTerminationReply(std::function<void()> reply) { terminationReply_ = std::move(reply); }
    bool terminationAnswered() const { return terminationAnswered_; }
    // Gives the deferred termination its consent (once); the quit check calls it when the model is idle.
    void answerTermination() override;

    // ---- watch loop hooks (the loop itself comes with the watched-folder subsystem) ----
    void setWatchTask(std::shared_ptr<CancellableTask> task) { watchTask_ = std::move(task); }
    bool hasWatchTask() const { return watchTask_ != nullptr; }

    // ---- clipboard watcher hook ----
    // The watcher; until the clipboard subsystem installs its own, one that does nothing.
    ClipboardBridge& clipboard();
    void installClipboard(std::shared_ptr<ClipboardBridge> watcher) { clipboard_ = std::move(watcher); }
    // The preset the clipboard rule names (the default rule's when there is none), else the first preset.
    Preset clipboardPreset() const override;

    // ---- derived values ----
    Preset preset() const override;
    std::vector<ImageJob> completed() const;
    std::int64_t completedCount() const { return queue_.tally().completed; }
    std::int64_t savedBytes() const;
    bool isBusy() const override;
    bool waitingForResume() const;

    // ---- journal ----
    // Changes of the queue reach the journal at most once per this interval; a batch's arrival, a job's
    // start before its record is on disk, and quitting write at once. Outputs are noted before their
    // rename (CommitLog), so a crash between two writes still finds every committed output.
    // The writes go to the journal's own thread when the services have one, so the main thread only
    // joins the jobs' texts; a job waits to start until a write that holds it is on disk.
    static constexpr std::chrono::milliseconds journalInterval{500};
    // Writes the whole journal now and returns once it is on disk.
    void persistQueue();
    // The same when a change is still waiting for the interval; otherwise waits for the writes under way.
    void flushJournal();
    // Holds the batch id of dropped or chosen files while they are scanned and built, before they are
    // journalled; a start that finds it and no job of that batch says that the drop was not saved.
    static constexpr const char* pendingDropFileName = "pending-drop";

    // ---- preset document operations (throw ProcessingError or the save's error) ----
    void commitDocument(const PresetDocument& next) override;
    void savePresets(const std::vector<Preset>& presets);
    void deletePreset(const Uuid& id, const Uuid& replacement);
    void copyToBase(const Preset& preset, const Uuid& outputID);
    void select(const Uuid& id);

    // ---- import and job building ----
    void chooseImages();
    void importImages(const std::vector<std::filesystem::path>& urls, const std::optional<Preset>& preset,
                      const std::optional<ProcessingOptions>& options, const Uuid& batchID);
    // Builds the files' jobs off the main thread and appends them as one batch; `done` runs on the main
    // thread once they are queued or dropped.
    void enqueue(const EnqueueRequest& request, std::function<void()> done = {}) override;
    // The same for a request the caller hands over: a batch of thousands of files is not copied.
    void enqueue(EnqueueRequest&& request, std::function<void()> done = {});

    // ---- scheduler ----
    void schedule();
    void resumePending();

    // ---- completion ----
    void finishBatches();
    void deferWatchNotice();
    void flushWatchNotice();
    void deliverCompletion(const CompletionSummary& summary);

    // ---- queue controls and quitting ----
    void clearJobs();
    // Stops the folder scan under way, if any; the files it found are not queued.
    void cancelFolderScan();
    void cancel(const Uuid& jobID);
    void remove(const Uuid& jobID);
    void retry(const Uuid& jobID);
    void revealURL(const std::optional<std::filesystem::path>& url);
    void finishThenQuit(bool cancel);

    // ---- output ledger ----
    // The model changes the ledger only through these two, under the inter-process lock; a failure sets
    // storageError.
    void updateLedger(const std::function<void(WatchLedger&)>& mutation) override;
    // A job's written outputs, applied to the copy held here at once and appended to the ledger's record
    // file in turn with the journal's writes.
    void recordLedgerOutputs(const std::vector<std::filesystem::path>& outputs, const std::filesystem::path& source);
    // The folder of the preset document, which also holds the journal, the ledger and staged clipboard inputs.
    std::filesystem::path dataDirectory() const override { return documentURL_.parent_path(); }

signals:
    void settingsPageChanged();
    void showPresetChanged();
    void messageChanged();
    void notificationIssueChanged();

private:
    void loadAtStartUp(const std::filesystem::path& dataDirectory);
    // Applies `change` to the listed job with this id, publishes and journals; false when it is not listed.
    bool changeJob(const Uuid& id, const std::function<void(ImageJob&)>& change);
    // Marks the journal out of date and has it written within the interval.
    void journalChanged();
    // Takes the journal's text now and hands it to the writer (written here when there is none).
    void writeJournal();
    // Settles the writes that are on disk, in order: the jobs they hold may start, the commit notes they
    // make redundant go, a failure pauses the queue.
    void settleJournalWrites();
    // The writer's report that a write has ended, on the main thread.
    void journalWritten();
    // A journal on disk holds the job: it may start.
    bool journalHolds(const Uuid& id) const;
    // A write on disk or under way holds it.
    bool journalWillHold(const Uuid& id) const;
    void setImporting(bool value);
    void removeDropMarker();
    void notePendingDrop(const Uuid& batchID);
    bool writeDropMarker(const std::string& content);
    // Before a journal write holds part of the pending drop (`whole` false), or all of it.
    void noteDropJournalling(const Uuid& batchID, bool whole);
    static constexpr const char* partlyJournalledDrop = "partly journalled";
    const ImageJob* findJob(const Uuid& id) const;
    void quitCheck();
    std::string text(std::string_view key, std::string_view fallback) const;
    std::string countText(std::string_view key, long long count, std::string_view fallback) const;

    void submitImport(FolderImport import, const Preset& preset, const ProcessingOptions& options, const Uuid& batchID);
    void finishFolderScan(std::optional<FolderImport> result, bool failed, std::int64_t generation,
                          const SharedCancellationFlag& flag, const Preset& preset, const ProcessingOptions& options,
                          const Uuid& batchID);
    // One part of a batch being built, in order; the last one ends the batch's building.
    void takeBuiltPart(std::vector<ImageJob> built, QueueJournal::JournalTexts texts, const EnqueueRequest& request,
                       std::int64_t generation,
                       const BatchEntry& entry, bool last);

    // With a gate, the job is prepared before its turn: it stops before its first write until admitted.
    void startJob(const ImageJob& job, const SharedCancellationFlag& flag, const std::shared_ptr<JobGate>& gate = {});
    // Prepares the waiting jobs that come next, in queue order, while `limit` jobs run: as many as the
    // jobs in hand allow beyond the running ones, within the memory budget; gives up the prepared jobs
    // that are no longer among them.
    void prepareAhead(std::int64_t limit);
    // Gives up one prepared job, or all of them; their workers stop on their own.
    void dropPrepared(const Uuid& id);
    void dropPrepared();
    void mergeResult(const Uuid& jobID, const OutputResult& result);
    void completeJob(const ImageJob& copy, std::optional<std::vector<OutputResult>> results, std::string errorText,
                     bool cancelled);

    DesktopServices services_;
    JobProcessor processor_;
    Clock now_;

    QueueState queue_;
    PresetState presets_;
    WatchState watch_;
    ClipboardState clipboardState_;
    // The model's own code works on the parts' fields in place and publishes through their signals.
    PresetDocument& document_ = presets_.document_;
    // Changed only through the queue's own list changes, which announce their rows.
    const std::vector<ImageJob>& jobs_ = queue_.jobs_;
    std::map<Uuid, BatchEntry>& batches_ = queue_.batches_;
    const bool& paused_ = queue_.paused_;
    const bool& importing_ = queue_.importing_;

    SettingsPage settingsPage_ = SettingsPage::general;
    bool showPreset_ = false;
    std::optional<std::string> message_;
    SharedCancellationFlag folderScan_;
    std::optional<std::string> notificationIssue_;
    std::shared_ptr<ClipboardBridge> clipboard_;
    // The running jobs: an entry from the start of a job's processing to its end, whether or not the
    // job is still listed.
    struct RunningJob {
        SharedCancellationFlag flag;
        RunningWork work;
    };
    std::map<Uuid, RunningJob> flags_;
    // Waiting jobs prepared before their turn, with what each was started from: admission lets through
    // only work that still matches its job and its source, and starts the rest afresh.
    struct PreparedJob {
        std::shared_ptr<JobGate> gate;
        SharedCancellationFlag flag;
        ImageJob started;
        std::optional<platform::FileVersion> source;
        RunningWork work;

        // Its worker writes nothing and stops at its next check.
        void giveUp() const {
            gate->drop();
            flag->cancel();
        }
    };
    std::map<Uuid, PreparedJob> prepared_;
    // The prepared job of this waiting job, taken out of the list, if it is still good to let through.
    std::optional<PreparedJob> takePrepared(const ImageJob& job);
    std::shared_ptr<CancellableTask> watchNoticeTask_;
    CompletionSummary watchNotice_;
    std::int64_t queueGeneration_ = 0;
    std::filesystem::path documentURL_;
    bool storageError_ = false;
    bool queueStorageFailed_ = false;
    bool ready_ = false;
    std::shared_ptr<CancellableTask> journalTask_;
    // Each job's journal text since its last change.
    QueueJournal::EncodedJobs encodedJobs_;
    bool journalDirty_ = false;
    // False from a new list of jobs until the journal holds it.
    bool journalHoldsEveryJob_ = true;
    // Jobs queued since the journal's text was last taken; none of them starts before a write holds it.
    std::set<Uuid> unjournalled_;
    // Bumped with every new list of jobs; a write taken from an older list does not hold this one.
    std::int64_t listEpoch_ = 0;
    // A journal text handed to the writer and not settled yet, with what its write settles.
    struct JournalWrite {
        std::int64_t listEpoch = 0;
        // Jobs first held by this write.
        std::set<Uuid> jobs;
        // Commit notes of jobs that were not running when the text was taken: the text holds all they say.
        std::set<Uuid> notes;
        // The drop marker goes once this write is on disk.
        bool endsDrop = false;
    };
    std::deque<JournalWrite> journalWrites_;
    // Each write's outcome, from the writer to the main thread, in order.
    struct WriteOutcomes;
    std::shared_ptr<WriteOutcomes> journalOutcomes_;
    // Hands `work` to the journal's thread, or runs it here when there is none; `settle` runs on the main
    // thread afterwards.
    void writeInTurn(std::function<void()> work, void (AppModel::*settle)());
    // A job waited for a write to start; the scheduler runs again once it is on disk.
    bool scheduleAfterJournal_ = false;
    // A batch still being built: what was queued when its first part came, read once, and how far the
    // queue was read for it, so each later part reads only what was queued since.
    struct BatchBuild {
        std::set<std::string> queued;
        std::size_t readRows = 0;
    };
    std::map<Uuid, BatchBuild> builds_;
    // Jobs whose commit notes may be on disk.
    std::set<Uuid> commitNotes_;
    bool dropPending_ = false;
    // The pending drop's marker says that a journal holds only part of it.
    bool dropPartlyJournalled_ = false;
    Uuid pendingDrop_;
    WatchLedger ledger_;
    // Kept for the model's life, so a ledger update rereads the file only after another process wrote it.
    std::optional<OutputLedgerStore> ledgerStore_;
    // The store the journal's thread appends records with: its own, since copies share their cache.
    std::shared_ptr<const OutputLedgerStore> ledgerAppends_;
    // Records applied here and handed to the journal's thread, not yet settled, in order.
    std::deque<std::vector<WatchLedger::Record>> pendingLedgerRecords_;
    std::shared_ptr<WriteOutcomes> ledgerOutcomes_;
    void settleLedgerAppends();
    void applyPendingLedgerRecords();
    void ledgerFailed();
    std::shared_ptr<CancellableTask> watchTask_;
    bool quitWhenFinished_ = false;
    bool cancelOnQuit_ = false;
    std::weak_ptr<AppPreferences> preferences_;
    std::function<void()> terminationReply_;
    bool terminationAnswered_ = false;
};

}  // namespace mirelo::app
