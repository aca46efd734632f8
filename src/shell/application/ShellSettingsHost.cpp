// Fills the settings host's application hooks: updates, notifications, the version and the preset editor.
#include "mirelo/shell/ShellSettingsHost.h"

#include <QPointer>

#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "mirelo/ui/presets/PresetStore.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::shell {

// Supplies the settings window with what the model alone cannot give: version text, web address,
// update checks, notification permission and the preset editor. Requests go through the hooks
// passed in at construction, and an unset hook makes the request do nothing or, for notifications,
// answer no. Version 1.2 with build 34 reads "1.2 (34)"; without a build the brackets hold
// "unbundled".
std::string versionLine(const update::BuildSettings& settings) {
    return settings.shortVersion.value_or(update::developmentVersion) + " (" + settings.build.value_or("unbundled") +
           ")";
}

std::optional<std::string> webAddress(const update::BuildSettings& settings) {
    if (!settings.webHost || settings.webHost->empty()) return std::nullopt;
    return "https://" + *settings.webHost + "/";
}

ShellSettingsHost::ShellSettingsHost(app::AppModel& model, std::shared_ptr<app::AppPreferences> preferences,
                                     SettingsHooks hooks)
    : ModelSettingsHost(model, std::move(preferences)), hooks_(std::move(hooks)), presetStore_(model) {}

void ShellSettingsHost::preferencesChanged() {
    if (hooks_.preferencesChanged) hooks_.preferencesChanged();
}

void ShellSettingsHost::askNotifications(std::function<void(bool granted)> answer) {
    // The answer comes later; the window that asked may be gone by then.
    QPointer<ui::settings::SettingsWindow> asker = ui::settings::SettingsWindow::existing();
    // A null asker later could mean the window closed or that there never was one. This flag tells
    // them apart, so only an answer to a closed window is dropped.
    const bool fromWindow = asker != nullptr;
    auto deliver = [asker, fromWindow, answer = std::move(answer)](bool granted) {
        if (fromWindow && !asker) return;
        answer(granted);
    };
    if (!hooks_.notifier) {
        deliver(false);
        return;
    }
    hooks_.notifier->requestAuthorization(std::move(deliver));
}

void ShellSettingsHost::checkForUpdates() {
    if (hooks_.checkForUpdates) hooks_.checkForUpdates();
}

// The shell:: prefix reaches the free function, which this member's own name would otherwise hide.
std::string ShellSettingsHost::versionLine() const { return shell::versionLine(hooks_.build); }

std::optional<std::string> ShellSettingsHost::webAddress() const { return shell::webAddress(hooks_.build); }

void ShellSettingsHost::openPresetEditor(QWidget* parent) {
    // The sheet works on this host's preset store, so the host has to outlive it.
    auto* sheet = new ui::presets::PresetEditorSheet(presetStore_, *preferences_, std::nullopt, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}

}  // namespace mirelo::shell
