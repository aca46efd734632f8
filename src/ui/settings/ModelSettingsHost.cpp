// The settings window's host over the application model, the clipboard watcher and the autostart entry.
#include "mirelo/ui/settings/ModelSettingsHost.h"

#include <QObject>

#include "mirelo/app/AutostartEntry.h"
#include "mirelo/app/ClipboardCompression.h"

namespace mirelo::ui::settings {

// Connects the settings window to the application model by forwarding its reads and writes and by
// running one callback on changes. The page, the notification issue, the clipboard issue and
// result, and the preset document each trigger the same `changed`, which is told nothing about the
// cause, so the receiver has to read the values again. The autostart state isn't held here: it is
// read from and written to the entry at autostartEntryPath, and no signal reports a change to it.
void ModelSettingsHost::observe(QObject& owner, std::function<void()> changed) {
    // The owner is each connection's context, so Qt drops the connections when the owner is destroyed.
    using M = app::AppModel;
    for (auto signal : {&M::settingsPageChanged, &M::notificationIssueChanged})
        QObject::connect(&model_, signal, &owner, changed);
    const app::ClipboardState& clipboard = model_.clipboardState();
    QObject::connect(&clipboard, &app::ClipboardState::clipboardIssueChanged, &owner, changed);
    QObject::connect(&clipboard, &app::ClipboardState::clipboardResultChanged, &owner, changed);
    QObject::connect(&model_.presetState(), &app::PresetState::documentChanged, &owner, changed);
}

app::SettingsPage ModelSettingsHost::settingsPage() const { return model_.settingsPage(); }
void ModelSettingsHost::setSettingsPage(app::SettingsPage page) { model_.setSettingsPage(page); }
std::optional<std::string> ModelSettingsHost::notificationIssue() const { return model_.notificationIssue(); }
void ModelSettingsHost::clearNotificationIssue() { model_.setNotificationIssue(std::nullopt); }
std::optional<std::string> ModelSettingsHost::clipboardIssue() const { return model_.clipboardState().clipboardIssue(); }
std::optional<app::ClipboardResult> ModelSettingsHost::clipboardResult() const { return model_.clipboardState().clipboardResult(); }

// The entry's presence is the setting itself, so a change made outside the application shows at
// the next call.
bool ModelSettingsHost::launchAtLogin() const { return app::autostartEntryPresent(app::autostartEntryPath()); }
void ModelSettingsHost::setLaunchAtLogin(bool enabled) {
    app::setAutostartEntry(app::autostartEntryPath(), enabled, executablePath());
}
// The link names the running binary, so the autostart entry starts the copy that is in use,
// wherever it is installed. The error_code overload reports a failed read without throwing, and
// the fixed path then stands in.
std::string ModelSettingsHost::executablePath() const {
    std::error_code error;
    const auto own = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("/usr/bin/mirelo") : own.string();
}

const PresetDocument& ModelSettingsHost::document() const { return model_.document(); }
Preset ModelSettingsHost::clipboardPreset() const { return model_.clipboardPreset(); }
void ModelSettingsHost::commitDocument(const PresetDocument& next) { model_.commitDocument(next); }
// An exception derived from std::exception means that no directory can be given for this preset
// and rule, and becomes an empty result, so the page can ask without handling errors. Only the
// first part of the answer is passed on.
std::optional<std::filesystem::path> ModelSettingsHost::outputDirectory(const Preset& preset,
                                                                        const ClipboardRule& rule) const {
    try {
        return app::ClipboardCompression::outputDirectory(preset, rule).first;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
void ModelSettingsHost::rearmWatcher() {
    // The model hands out the watcher by its general type, so the cast finds out whether it is the
    // kind that has rearm. The early return keeps that kind from the general path below.
    if (auto* watcher = dynamic_cast<app::ClipboardCompression*>(&model_.clipboard())) {
        watcher->rearm();
        return;
    }
    // A watcher without a permission pause: forget the baseline and refresh.
    model_.clipboard().forgetBaseline();
    model_.clipboard().refresh();
}
std::string ModelSettingsHost::readableError(const std::string& description) const {
    return preferences_->readableError(description);
}

}  // namespace mirelo::ui::settings
