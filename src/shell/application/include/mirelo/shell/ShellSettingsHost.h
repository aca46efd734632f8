// The settings window's host as the running application fills it: updates, notifications, the version, presets.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mirelo/app/DesktopServices.h"
#include "mirelo/ui/presets/PresetStore.h"
#include "mirelo/ui/settings/ModelSettingsHost.h"
#include "mirelo/update/BuildSettings.h"

namespace mirelo::shell {

// "version (build)": "Development" and "unbundled" stand in for what the build left out.
std::string versionLine(const update::BuildSettings& settings);
// The product's web page, when the build names a web host.
std::optional<std::string> webAddress(const update::BuildSettings& settings);

struct SettingsHooks {
    std::function<void()> checkForUpdates;
    // Runs after the settings window changed a preference, once the change is stored.
    std::function<void()> preferencesChanged;
    std::shared_ptr<app::Notifier> notifier;
    update::BuildSettings build = update::BuildSettings::configured();
};

class ShellSettingsHost : public ui::settings::ModelSettingsHost {
public:
    ShellSettingsHost(app::AppModel& model, std::shared_ptr<app::AppPreferences> preferences, SettingsHooks hooks);

    void preferencesChanged() override;
    void askNotifications(std::function<void(bool granted)> answer) override;
    void checkForUpdates() override;
    std::string versionLine() const override;
    std::optional<std::string> webAddress() const override;
    void openPresetEditor(QWidget* parent) override;

private:
    SettingsHooks hooks_;
    ui::presets::ModelPresetStore presetStore_;
};

}  // namespace mirelo::shell
