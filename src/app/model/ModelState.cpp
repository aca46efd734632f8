// The state parts' setters: each publishes only a real change, except the clipboard result.
#include "mirelo/app/ModelState.h"

#include "Publish.h"

namespace mirelo::app {

void QueueState::setPaused(bool value) {
    if (assign(paused_, value)) emit pausedChanged();
}
void QueueState::setImporting(bool value) {
    if (assign(importing_, value)) emit importingChanged();
}
void QueueState::setFolderScanCount(std::optional<std::int64_t> value) {
    if (assign(folderScanCount_, value)) emit folderScanCountChanged();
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
