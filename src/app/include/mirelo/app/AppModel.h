// The windowed application's one model: preset document, job queue, batches, and the state views observe.
#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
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
#include "mirelo/app/DesktopServices.h"
#include "mirelo/app/FolderImport.h"
#include "mirelo/app/ImageJob.h"
#include "mirelo/app/JobProcessing.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Date.h"
#include "mirelo/core/PresetDocument.h"
#include "mirelo/core/WatchLedger.h"
#include "mirelo/core/WatchRule.h"

namespace mirelo::app {

class Mailbox;

enum class SettingsPage { general, processing, aiTools, about };
inline constexpr std::array<SettingsPage, 4> allSettingsPages{SettingsPage::general, SettingsPage::processing,
                                                              SettingsPage::aiTools, SettingsPage::about};
std::string_view rawValue(SettingsPage page);
std::optional<SettingsPage> settingsPageFromRaw(std::string_view raw);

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

    bool operator==(const BatchEntry&) const = default;
};

struct CompletionSummary {
    std::int64_t completed = 0;
    std::int64_t total = 0;
    bool notify = false;
    bool sound = false;

    bool operator==(const CompletionSummary&) const = default;
};

// Lives on the main thread and is read and changed there only. Background work (folder scans, job
// building, processing) hands its results back through queued calls, which are dropped once the
// model is gone.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(bool showPreset READ showPreset WRITE setShowPreset NOTIFY showPresetChanged)
    Q_PROPERTY(bool importing READ importing WRITE setImporting NOTIFY importingChanged)
    Q_PROPERTY(bool clipboardImporting READ clipboardImporting WRITE setClipboardImporting NOTIFY
                   clipboardImportingChanged)

public:
    using Clock = std::function<Date()>;

    // Loads the preset document, the queue journal and the output ledger, in that order. Never fails:
    // every problem ends in `storageError`, `queueStorageFailed` and `message`, and nothing is written.
    AppModel(std::optional<std::filesystem::path> dataDirectory, DesktopServices services,
             JobProcessor processor = pipelineProcessor(), Clock now = currentDate, QObject* parent = nullptr);
    ~AppModel() override;

    // The per-user data directory; the command line and MCP server use the same rule.
    static std::filesystem::path localDataDirectory();

    // ---- published state ----
    const PresetDocument& document() const { return document_; }
    const std::vector<ImageJob>& jobs() const { return jobs_; }
    bool paused() const { return paused_; }
    SettingsPage settingsPage() const { return settingsPage_; }
    bool showPreset() const { return showPreset_; }
    const std::optional<std::string>& message() const { return message_; }
    bool importing() const { return importing_; }
    std::optional<std::int64_t> folderScanCount() const { return folderScanCount_; }
    const std::optional<std::string>& notificationIssue() const { return notificationIssue_; }
    const std::optional<std::string>& clipboardIssue() const { return clipboardIssue_; }
    const std::optional<ClipboardResult>& clipboardResult() const { return clipboardResult_; }
    bool clipboardImporting() const { return clipboardImporting_; }
    const std::map<Uuid, std::string>& watchErrors() const { return watchErrors_; }
    const std::set<Uuid>& watchReady() const { return watchReady_; }
    const std::set<Uuid>& watchNeedsResume() const { return watchNeedsResume_; }
    const std::optional<WatchRule>& editingWatch() const { return editingWatch_; }

    void setJobs(std::vector<ImageJob> jobs);
    void setPaused(bool value);
    void setSettingsPage(SettingsPage value);
    void setShowPreset(bool value);
    void setMessage(std::optional<std::string> value);
    void setImporting(bool value);
    void setFolderScanCount(std::optional<std::int64_t> value);
    void setNotificationIssue(std::optional<std::string> value);
    void setClipboardIssue(std::optional<std::string> value);
    void setClipboardResult(std::optional<ClipboardResult> value);
    void setClipboardImporting(bool value);
    void setWatchErrors(std::map<Uuid, std::string> value);
    void setWatchReady(std::set<Uuid> value);
    void setWatchNeedsResume(std::set<Uuid> value);
    void setEditingWatch(std::optional<WatchRule> value);

    // ---- other state ----
    const std::filesystem::path& documentURL() const { return documentURL_; }
    std::filesystem::path dataDirectory() const { return documentURL_.parent_path(); }
    bool storageError() const { return storageError_; }
    bool queueStorageFailed() const { return queueStorageFailed_; }
    bool ready() const { return ready_; }
    const WatchLedger& ledger() const { return ledger_; }
    // The watch loop refreshes the in-memory copy from its lock-free reads.
    void setLedger(WatchLedger ledger) { ledger_ = std::move(ledger); }
    // The linked preferences' options, or the defaults when none is linked.
    ProcessingOptions processingOptions() const;
    std::int64_t queueGeneration() const { return queueGeneration_; }
    const std::map<Uuid, BatchEntry>& batches() const { return batches_; }
    const CompletionSummary& watchNotice() const { return watchNotice_; }
    bool watchNoticePending() const { return watchNoticeTask_ != nullptr; }
    std::size_t runningCount() const { return flags_.size(); }
    bool isRunning(const Uuid& jobID) const { return flags_.count(jobID) != 0; }
    bool quitWhenFinished() const { return quitWhenFinished_; }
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
    void answerTermination();

    // ---- watch loop hooks (the loop itself comes with the watched-folder subsystem) ----
    void setWatchTask(std::shared_ptr<CancellableTask> task) { watchTask_ = std::move(task); }
    bool hasWatchTask() const { return watchTask_ != nullptr; }
    bool watchScanning() const { return watchScanning_; }
    void setWatchScanning(bool value) { watchScanning_ = value; }

    // ---- clipboard watcher hook ----
    // The watcher; until the clipboard subsystem installs its own, one that does nothing.
    ClipboardBridge& clipboard();
    void installClipboard(std::shared_ptr<ClipboardBridge> watcher) { clipboard_ = std::move(watcher); }
    // The preset the clipboard rule names (the default rule's when there is none), else the first preset.
    Preset clipboardPreset() const;

    // ---- derived values ----
    Preset preset() const;
    std::vector<ImageJob> completed() const;
    std::int64_t savedBytes() const;
    bool isBusy() const;
    bool waitingForResume() const;

    // ---- journal ----
    void persistQueue();

    // ---- preset document operations (throw ProcessingError or the save's error) ----
    void commitDocument(const PresetDocument& next);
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
    void enqueue(const std::vector<std::filesystem::path>& urls, const Preset& preset, const ProcessingOptions& options,
                 const std::optional<std::filesystem::path>& root, const std::optional<Uuid>& watchID,
                 const std::optional<Bytes>& watchBookmark, const std::optional<ClipboardSubmission>& clipboard,
                 const std::optional<FolderImport>& folderImport, const Uuid& batchID,
                 std::function<void()> done = {});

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
    void cancel(const Uuid& jobID);
    void remove(const Uuid& jobID);
    void retry(const Uuid& jobID);
    void revealURL(const std::optional<std::filesystem::path>& url);
    void finishThenQuit(bool cancel);

    // ---- output ledger ----
    // The one way the model changes the ledger, under the inter-process lock; a failure sets storageError.
    void updateLedger(const std::function<void(WatchLedger&)>& mutation);

signals:
    void documentChanged();
    void jobsChanged();
    void pausedChanged();
    void settingsPageChanged();
    void showPresetChanged();
    void messageChanged();
    void importingChanged();
    void folderScanCountChanged();
    void notificationIssueChanged();
    void clipboardIssueChanged();
    void clipboardResultChanged();
    void clipboardImportingChanged();
    void watchErrorsChanged();
    void watchReadyChanged();
    void watchNeedsResumeChanged();
    void editingWatchChanged();

private:
    void loadAtStartUp(const std::filesystem::path& dataDirectory);
    // Applies `change` to the listed job with this id, publishes and journals; false when it is not listed.
    bool changeJob(const Uuid& id, const std::function<void(ImageJob&)>& change);
    ImageJob* findJob(const Uuid& id);
    void quitCheck();
    std::string text(std::string_view key, std::string_view fallback) const;

    void submitImport(FolderImport import, const Preset& preset, const ProcessingOptions& options, const Uuid& batchID);
    void finishFolderScan(std::optional<FolderImport> result, bool failed, std::int64_t generation,
                          const SharedCancellationFlag& flag, const Preset& preset, const ProcessingOptions& options,
                          const Uuid& batchID);
    void finishEnqueue(std::vector<ImageJob> built, std::int64_t generation, bool hasClipboard,
                       const std::optional<FolderImport>& folderImport, const Uuid& batchID, BatchEntry entry);

    void startJob(const ImageJob& job, const SharedCancellationFlag& flag);
    void mergeResult(const Uuid& jobID, const OutputResult& result);
    void completeJob(const ImageJob& copy, std::optional<std::vector<OutputResult>> results, std::string errorText,
                     bool cancelled);

    std::shared_ptr<Mailbox> mailbox_;
    DesktopServices services_;
    JobProcessor processor_;
    Clock now_;

    PresetDocument document_;
    std::vector<ImageJob> jobs_;
    bool paused_ = false;
    SettingsPage settingsPage_ = SettingsPage::general;
    bool showPreset_ = false;
    std::optional<std::string> message_;
    bool importing_ = false;
    std::optional<std::int64_t> folderScanCount_;
    SharedCancellationFlag folderScan_;
    std::optional<std::string> notificationIssue_;
    std::optional<std::string> clipboardIssue_;
    std::optional<ClipboardResult> clipboardResult_;
    bool clipboardImporting_ = false;
    std::shared_ptr<ClipboardBridge> clipboard_;
    // The running jobs: an entry from the start of a job's processing to its end, whether or not the
    // job is still listed.
    struct RunningJob {
        SharedCancellationFlag flag;
        RunningWork work;
    };
    std::map<Uuid, RunningJob> flags_;
    std::shared_ptr<CancellableTask> watchNoticeTask_;
    CompletionSummary watchNotice_;
    std::int64_t queueGeneration_ = 0;
    std::map<Uuid, BatchEntry> batches_;
    std::filesystem::path documentURL_;
    bool storageError_ = false;
    bool queueStorageFailed_ = false;
    bool ready_ = false;
    std::map<Uuid, std::string> watchErrors_;
    std::set<Uuid> watchReady_;
    std::set<Uuid> watchNeedsResume_;
    std::optional<WatchRule> editingWatch_;
    WatchLedger ledger_;
    // Kept for the model's life, so a ledger update rereads the file only after another process wrote it.
    std::optional<OutputLedgerStore> ledgerStore_;
    std::shared_ptr<CancellableTask> watchTask_;
    bool watchScanning_ = false;
    bool quitWhenFinished_ = false;
    bool cancelOnQuit_ = false;
    std::weak_ptr<AppPreferences> preferences_;
    std::function<void()> terminationReply_;
    bool terminationAnswered_ = false;
};

}  // namespace mirelo::app
