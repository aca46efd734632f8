// The model's start-up load, its published state, derived values, the drop marker and the ledger update.
#include "mirelo/app/AppModel.h"

#include <algorithm>
#include <exception>

#include "mirelo/app/CommitLog.h"
#include "mirelo/app/OutputLedgerStore.h"
#include "mirelo/app/QueueJournal.h"
#include "mirelo/app/TextLookup.h"
#include "mirelo/platform/AtomicFile.h"
#include "mirelo/platform/DataDirectory.h"
#include "Publish.h"

namespace mirelo::app {
namespace {

constexpr std::array<std::pair<SettingsPage, std::string_view>, 4> pageNames{{
    {SettingsPage::general, "general"},
    {SettingsPage::processing, "processing"},
    {SettingsPage::aiTools, "ai_tools"},
    {SettingsPage::about, "about"},
}};

bool itemExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

}  // namespace

std::string_view rawValue(SettingsPage page) {
    for (const auto& [candidate, name] : pageNames)
        if (candidate == page) return name;
    return "general";
}

std::optional<SettingsPage> settingsPageFromRaw(std::string_view raw) {
    for (const auto& [candidate, name] : pageNames)
        if (name == raw) return candidate;
    return std::nullopt;
}

AppModel::AppModel(std::optional<std::filesystem::path> dataDirectory, DesktopServices services, JobProcessor processor,
                   Clock now, QObject* parent)
    : QObject(parent),
      services_(std::move(services)), processor_(std::move(processor)), now_(std::move(now)) {
    if (!now_) now_ = currentDate;
    loadAtStartUp(dataDirectory ? *dataDirectory : localDataDirectory());
}

AppModel::~AppModel() {
    flushJournal();
    // Running work finds no model when it reports back; make it stop early.
    for (auto& [id, running] : flags_) running.flag->cancel();
    // Prepared work waits for an admission that will never come; it must not hold its threads.
    dropPrepared();
    if (folderScan_) folderScan_->cancel();
    if (watchNoticeTask_) watchNoticeTask_->cancel();
}

std::filesystem::path AppModel::localDataDirectory() { return platform::localDataDirectory(); }

void AppModel::loadAtStartUp(const std::filesystem::path& dataDirectory) {
    documentURL_ = dataDirectory / PresetDocument::fileName;

    if (itemExists(documentURL_)) {
        try {
            document_ = PresetDocument::load(documentURL_);
        } catch (...) {
            storageError_ = true;
            message_ = "preset_load_error";
        }
    }

    const auto journal = dataDirectory / QueueJournal::fileName;
    std::vector<ImageJob> restored;
    if (itemExists(journal)) {
        try {
            restored = QueueJournal::read(journal);
        } catch (...) {
            queueStorageFailed_ = true;
            message_ = "queue_storage_error";
        }
    }
    // Outputs committed after the journal's last write; their notes go once a journal holds them.
    if (!queueStorageFailed_) commitNotes_ = CommitLog::fold(restored, dataDirectory);
    queue_.replace(std::move(restored));

    if (const auto drop = dataDirectory / pendingDropFileName; itemExists(drop)) {
        std::optional<Uuid> batch;
        try {
            batch = Uuid::parse(platform::readTextFile(drop));
        } catch (...) {
        }
        const bool journalled = batch && std::any_of(jobs_.begin(), jobs_.end(),
                                                     [&](const ImageJob& job) { return job.batchID == *batch; });
        if (!journalled && !message_) message_ = "last_drop_not_saved";
        std::error_code ignored;
        std::filesystem::remove(drop, ignored);
    }

    const auto ledgerFile = dataDirectory / WatchLedger::fileName;
    ledgerStore_.emplace(ledgerFile);
    if (itemExists(ledgerFile)) {
        try {
            ledger_ = ledgerStore_->load();
        } catch (...) {
            storageError_ = true;
            message_ = "watch_storage_error";
        }
    }

    std::set<Uuid> needsResume;
    for (const auto& rule : document_.watches)
        if (rule.enabled) needsResume.insert(rule.id);
    watch_.setWatchNeedsResume(std::move(needsResume));
    ready_ = true;
}

// ---- published state ----

void AppModel::setJobs(std::vector<ImageJob> jobs) {
    dropPrepared();
    encodedJobs_.clear();
    queue_.replace(std::move(jobs));
    journalHoldsEveryJob_ = false;
    ++listEpoch_;
    if (ready_) journalChanged();
}

void AppModel::setSettingsPage(SettingsPage value) {
    if (assign(settingsPage_, value)) emit settingsPageChanged();
}
void AppModel::setShowPreset(bool value) {
    if (assign(showPreset_, value)) emit showPresetChanged();
}
void AppModel::setMessage(std::optional<std::string> value) {
    message_ = std::move(value);
    emit messageChanged();
}
void AppModel::setNotificationIssue(std::optional<std::string> value) {
    notificationIssue_ = std::move(value);
    emit notificationIssueChanged();
}

const ImageJob* AppModel::findJob(const Uuid& id) const {
    const auto row = queue_.rowOf(id);
    return row ? &jobs_[*row] : nullptr;
}

bool AppModel::changeJob(const Uuid& id, const std::function<void(ImageJob&)>& change) {
    const auto row = queue_.rowOf(id);
    if (!row) return false;
    queue_.change(*row, change);
    encodedJobs_.forget(id);
    if (ready_) journalChanged();
    return true;
}

// ---- clipboard ----

ClipboardBridge& AppModel::clipboard() {
    if (!clipboard_) clipboard_ = std::make_shared<ClipboardBridge>();
    return *clipboard_;
}

Preset AppModel::clipboardPreset() const {
    const Uuid wanted = document_.clipboard ? document_.clipboard->presetID : ClipboardRule().presetID;
    for (const auto& preset : document_.presets)
        if (preset.id == wanted) return preset;
    return document_.presets.front();
}

// ---- derived values ----

Preset AppModel::preset() const {
    for (const auto& preset : document_.presets)
        if (preset.id == document_.selectedID) return preset;
    return document_.presets.front();
}

std::vector<ImageJob> AppModel::completed() const {
    std::vector<ImageJob> done;
    for (const auto& job : jobs_)
        if (job.status == ImageJob::Status::completed) done.push_back(job);
    return done;
}

std::int64_t AppModel::savedBytes() const { return queue_.tally().savedBytes; }

ProcessingOptions AppModel::processingOptions() const {
    if (const auto preferences = preferences_.lock()) return preferences->processingOptions();
    return ProcessingOptions();
}

std::string AppModel::text(std::string_view key, std::string_view fallback) const {
    if (const auto preferences = preferences_.lock()) return preferences->text(key);
    return std::string(fallback);
}

std::string AppModel::countText(std::string_view key, long long count, std::string_view fallback) const {
    if (const auto preferences = preferences_.lock()) return preferences->countText(key, count);
    return formatCount(fallback, count);
}

// ---- the drop not yet journalled ----

void AppModel::notePendingDrop(const Uuid& batchID) {
    if (dropPending_) return;
    if (writeDropMarker(batchID.string())) {
        dropPending_ = true;
        dropPartlyJournalled_ = false;
        pendingDrop_ = batchID;
    }
}

bool AppModel::writeDropMarker(const std::string& content) {
    const auto file = dataDirectory() / pendingDropFileName;
    try {
        std::filesystem::create_directories(file.parent_path());
        platform::writeFileAtomically(file, content);
        return true;
    } catch (const std::exception&) {
        // A data folder that takes no marker takes no journal either; that failure is told when it comes.
        return false;
    }
}

void AppModel::noteDropJournalling(const Uuid& batchID, bool whole) {
    if (!dropPending_ || batchID != pendingDrop_ || dropPartlyJournalled_ == !whole) return;
    // A marker naming no batch tells the next start that the drop was lost even if part of it comes back;
    // it names the batch again just before the journal holds all of it.
    if (writeDropMarker(whole ? batchID.string() : std::string(partlyJournalledDrop))) dropPartlyJournalled_ = !whole;
}

void AppModel::setImporting(bool value) {
    queue_.setImporting(value);
    if (value || !dropPending_) return;
    // The import has ended: its jobs are journalled once the last write handed over is on disk, or there
    // are none to lose.
    dropPending_ = false;
    if (!journalWrites_.empty()) {
        journalWrites_.back().endsDrop = true;
        return;
    }
    removeDropMarker();
}

void AppModel::removeDropMarker() {
    std::error_code ignored;
    std::filesystem::remove(dataDirectory() / pendingDropFileName, ignored);
}

// ---- ledger ----

void AppModel::updateLedger(const std::function<void(WatchLedger&)>& mutation) {
    if (storageError_) return;
    try {
        // Read under the lock: the records still on their way to the file are applied again after it.
        ledger_ = ledgerStore_->update(mutation);
        applyPendingLedgerRecords();
    } catch (...) {
        ledgerFailed();
    }
}

// ---- quitting ----

void AppModel::quitCheck() {
    if (quitWhenFinished_ && !isBusy()) answerTermination();
}

void AppModel::answerTermination() {
    if (terminationAnswered_) return;
    terminationAnswered_ = true;
    flushJournal();
    if (terminationReply_) terminationReply_();
}

}  // namespace mirelo::app
