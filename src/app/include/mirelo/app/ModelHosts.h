// The application model as the watch loop and the clipboard watcher see it.
#pragma once

#include "mirelo/app/AppModel.h"
#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/app/WatchLoop.h"

namespace mirelo::app {

// Forwards to the model it is given, which must outlive it; main thread only.
class ModelWatchHost final : public WatchHost {
public:
    explicit ModelWatchHost(AppModel& model) : model_(model) {}

    const PresetDocument& document() const override { return model_.document(); }
    void commitDocument(const PresetDocument& next) override { model_.commitDocument(next); }
    Preset currentPreset() const override { return model_.preset(); }
    bool storageError() const override { return model_.storageError(); }
    bool queueStorageFailed() const override { return model_.queueStorageFailed(); }
    bool quitWhenFinished() const override { return model_.quitWhenFinished(); }
    bool importing() const override { return model_.importing(); }
    bool isBusy() const override { return model_.isBusy(); }
    const std::map<Uuid, std::string>& watchErrors() const override { return model_.watchErrors(); }
    const std::set<Uuid>& watchReady() const override { return model_.watchReady(); }
    const std::set<Uuid>& watchNeedsResume() const override { return model_.watchNeedsResume(); }
    void setWatchErrors(std::map<Uuid, std::string> value) override { model_.setWatchErrors(std::move(value)); }
    void setWatchReady(std::set<Uuid> value) override { model_.setWatchReady(std::move(value)); }
    void setWatchNeedsResume(std::set<Uuid> value) override { model_.setWatchNeedsResume(std::move(value)); }
    bool watchScanning() const override { return model_.watchScanning(); }
    void setWatchScanning(bool value) override { model_.setWatchScanning(value); }
    void setMessage(std::optional<std::string> value) override { model_.setMessage(std::move(value)); }
    void setEditingWatch(std::optional<WatchRule> value) override { model_.setEditingWatch(std::move(value)); }
    const WatchLedger& ledger() const override { return model_.ledger(); }
    void setLedger(WatchLedger value) override { model_.setLedger(std::move(value)); }
    void updateLedger(const std::function<void(WatchLedger&)>& mutation) override { model_.updateLedger(mutation); }
    std::filesystem::path dataDirectory() const override { return model_.dataDirectory(); }
    ProcessingOptions processingOptions() const override { return model_.processingOptions(); }
    void submitWatchBatch(WatchBatch batch, std::function<void()> done) override {
        model_.enqueue(batch.files, batch.preset, batch.options, batch.root, batch.watchID, batch.watchBookmark,
                       std::nullopt, std::nullopt, batch.batchID, std::move(done));
    }

private:
    AppModel& model_;
};

class ModelClipboardHost final : public ClipboardHost {
public:
    explicit ModelClipboardHost(AppModel& model) : model_(model) {}

    const PresetDocument& document() const override { return model_.document(); }
    Preset clipboardPreset() const override { return model_.clipboardPreset(); }
    bool storageError() const override { return model_.storageError(); }
    bool queueStorageFailed() const override { return model_.queueStorageFailed(); }
    bool quitWhenFinished() const override { return model_.quitWhenFinished(); }
    bool isBusy() const override { return model_.isBusy(); }
    std::int64_t queueGeneration() const override { return model_.queueGeneration(); }
    const std::vector<ImageJob>& jobs() const override { return model_.jobs(); }
    std::size_t runningCount() const override { return model_.runningCount(); }
    std::filesystem::path dataDirectory() const override { return model_.dataDirectory(); }
    ProcessingOptions processingOptions() const override { return model_.processingOptions(); }
    const std::optional<std::string>& clipboardIssue() const override { return model_.clipboardIssue(); }
    void setClipboardIssue(std::optional<std::string> value) override { model_.setClipboardIssue(std::move(value)); }
    bool clipboardImporting() const override { return model_.clipboardImporting(); }
    void setClipboardImporting(bool value) override { model_.setClipboardImporting(value); }
    void setClipboardResult(std::optional<ClipboardResult> value) override {
        model_.setClipboardResult(std::move(value));
    }
    void submitClipboardBatch(const std::vector<std::filesystem::path>& urls, const Preset& preset,
                              const ProcessingOptions& options, const std::filesystem::path& root,
                              const ClipboardSubmission& submission, std::function<void()> done) override {
        model_.enqueue(urls, preset, options, root, std::nullopt, std::nullopt, submission, std::nullopt, submission.id,
                       std::move(done));
    }
    void allowTermination() override { model_.answerTermination(); }

private:
    AppModel& model_;
};

}  // namespace mirelo::app
