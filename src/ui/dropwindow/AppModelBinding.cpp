// Reads and drives the application model for the drop window and the tray, and nothing more.
#include "mirelo/ui/dropwindow/AppModelBinding.h"

#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/ClipboardCompression.h"

namespace mirelo::ui {

// Gives the drop window, its panel and the tray small value copies of the model's and preferences'
// state, and passes their commands back to the model. It keeps no state between calls, so a caller
// must ask again after a change. Most commands are plain calls to the model. Switching the
// clipboard rule has an order of its own: the output folder is checked, the document is committed,
// and only then is the clipboard refreshed.
AppModelBinding::AppModelBinding(app::AppModel& model, std::shared_ptr<app::AppPreferences> preferences,
                                 std::function<void()> openSettings)
    : model_(model), preferences_(std::move(preferences)), openSettings_(std::move(openSettings)) {}

bool AppModelBinding::importing() const { return model_.importing(); }

// One true answer of the four is enough. While it holds, the drag controller shows no new panel
// and accepts no drop.
bool AppModelBinding::busy() const {
    return model_.importing() || model_.quitWhenFinished() || model_.storageError() || model_.queueStorageFailed();
}

// Only what the controller needs leaves the model: the batch lets it claim the jobs of its own
// drop, and the flag tells whether one of them still has work ahead.
std::vector<DropJobState> AppModelBinding::jobStates() const {
    std::vector<DropJobState> states;
    states.reserve(model_.jobs().size());
    for (const auto& job : model_.jobs()) states.push_back({job.id, job.batchID, job.isWaitingOrProcessing()});
    return states;
}

bool AppModelBinding::currentPresetAsks() const { return model_.preset().saveMode == SaveMode::ask; }
bool AppModelBinding::showsPresetEditor() const { return model_.showPreset(); }
bool AppModelBinding::hasMessage() const { return model_.message().has_value(); }

// The caller picks the batch id, because it must know the id before the jobs exist in order to
// find them later.
void AppModelBinding::importFiles(const std::vector<std::filesystem::path>& files, const Uuid& batch) {
    // No preset and no options: the model's current preset and the preferences' options.
    model_.importImages(files, std::nullopt, std::nullopt, batch);
}

DropSettings AppModelBinding::settings() const {
    // The quick window counts as on only while the status item is shown too. A stored delay of 0
    // or less becomes 1, so the panel stays for at least that long after the last activity.
    return {preferences_->showStatusItem() && preferences_->quickWindowEnabled(), preferences_->quickWindowAutoClose(),
            std::max<std::int64_t>(1, preferences_->quickWindowCloseDelay())};
}

std::string AppModelBinding::text(std::string_view key) const { return preferences_->text(key); }

std::string AppModelBinding::readableError(std::string_view message) const {
    return preferences_->readableError(message);
}

namespace {

// Shared by the panel's control and the entries of its menu, so a preset reads the same in both
// places.
std::string presetLabel(const app::AppPreferences& preferences, const Preset& preset) {
    return preferences.text("preset") + " - " + preferences.presetName(preset) + " · " + preferences.summary(preset);
}

}  // namespace

TrayModelState AppModelBinding::trayState() const {
    TrayModelState state;
    // A document without a clipboard rule reads as a default rule. toggleClipboard starts from the
    // same fallback, so the state shown and the state toggled agree.
    const ClipboardRule rule = model_.document().clipboard.value_or(ClipboardRule{});
    state.clipboardEnabled = rule.enabled;
    state.clipboardIssue = model_.clipboardState().clipboardIssue();
    state.clipboardResult = model_.clipboardState().clipboardResult();
    return state;
}

void AppModelBinding::toggleClipboard() {
    // The change is made on a copy, so leaving early at the folder check leaves the model's
    // document as it was.
    PresetDocument next = model_.document();
    ClipboardRule rule = next.clipboard.value_or(ClipboardRule{});
    // Only switching on needs a usable folder. Switching off skips the check, so a folder that has
    // gone missing can't keep the rule on.
    if (!rule.enabled) {
        try {
            // Called only to see whether it throws; the directory it returns is not used.
            app::ClipboardCompression::outputDirectory(model_.clipboardPreset(), rule);
        } catch (...) {
            // No usable folder: the settings show where to choose one; the rule stays off.
            model_.setSettingsPage(app::SettingsPage::processing);
            if (openSettings_) openSettings_();
            return;
        }
    }
    rule.enabled = !rule.enabled;
    next.clipboard = rule;
    // When the commit throws, the issue is recorded for trayState to pick up and the clipboard's
    // baseline is left alone.
    try {
        model_.commitDocument(next);
    } catch (...) {
        model_.clipboardState().setClipboardIssue(std::string("clipboard_storage_error"));
        return;
    }
    if (rule.enabled) {
        // Only what is copied from now on is compressed.
        model_.clipboard().forgetBaseline();
        model_.clipboard().refresh();
    }
}

DropPanelInputs AppModelBinding::panelInputs(const DragWindowController& controller) const {
    DropPanelInputs inputs;
    inputs.targeted = controller.targeted();
    inputs.processing = controller.isProcessing();
    inputs.folderScanCount = model_.queueState().folderScanCount();
    // The panel shows its last two jobs and counts the rest, so only those two are copied.
    std::vector<const app::ImageJob*> mine;
    // Keeps the model's order, so "last" below means last in the model's list. Jobs that came in
    // by other ways than the panel are left out.
    for (const auto& job : model_.jobs())
        if (controller.jobIDs().contains(job.id)) mine.push_back(&job);
    // With five matching jobs, shown is 2: indexes 0 to 2 are only counted and 3 and 4 are copied.
    // With none it is 0, and neither loop runs.
    const std::size_t shown = std::min<std::size_t>(mine.size(), 2);
    for (std::size_t i = 0; i < mine.size() - shown; ++i) {
        inputs.earlierJobs += 1;
        // Finished means neither waiting nor processing, so a job that failed counts as well.
        inputs.earlierFinished += mine[i]->isWaitingOrProcessing() ? 0 : 1;
    }
    for (std::size_t i = mine.size() - shown; i < mine.size(); ++i) inputs.jobs.push_back(*mine[i]);
    inputs.message = model_.message();
    inputs.presetLabel = presetLabel(*preferences_, model_.preset());
    return inputs;
}

PopupMenuGroups AppModelBinding::presetGroups(std::function<void()> markActivity) const {
    std::vector<PopupMenuOption> options;
    const Uuid current = model_.preset().id;
    for (const auto& preset : model_.document().presets) {
        const Uuid id = preset.id;
        // The entry runs long after this loop, so it holds its own copy of the id and not a
        // reference to the preset.
        options.push_back(
            {QString::fromStdString(presetLabel(*preferences_, preset)), id == current, [this, id, markActivity] {
                 if (markActivity) markActivity();
                 model_.select(id);
             }});
    }
    return {options};
}

void AppModelBinding::reveal(const std::filesystem::path& output) { model_.revealURL(output); }

void AppModelBinding::cancelFolderScan() { model_.cancelFolderScan(); }

RowTexts AppModelBinding::texts() const { return RowTexts::from(*preferences_); }

}  // namespace mirelo::ui
