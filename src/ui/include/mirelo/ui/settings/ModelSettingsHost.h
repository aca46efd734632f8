// The application model behind the settings window's host; the shell adds the update driver and desktop parts.
#pragma once

#include <memory>

#include "mirelo/ui/settings/SettingsHost.h"

namespace mirelo::ui::settings {

// Answers the settings pages' questions from one application model and one shared preferences
// object, so a page holding only the base interface reaches both. It stays abstract: a subclass
// must still supply preferencesChanged, askNotifications, checkForUpdates, versionLine, webAddress
// and openPresetEditor before a host can be created.
class ModelSettingsHost : public SettingsHost {
public:
    // The model is kept by reference and must outlive this host; the preferences pointer must not
    // be null, because preferences() dereferences it directly.
    ModelSettingsHost(app::AppModel& model, std::shared_ptr<app::AppPreferences> preferences)
        : model_(model), preferences_(std::move(preferences)) {}

    // The reference stays valid while this host or another owner keeps the shared pointer.
    app::AppPreferences& preferences() override { return *preferences_; }
    void observe(QObject& owner, std::function<void()> changed) override;
    app::SettingsPage settingsPage() const override;
    void setSettingsPage(app::SettingsPage page) override;
    std::optional<std::string> notificationIssue() const override;
    void clearNotificationIssue() override;
    std::optional<std::string> clipboardIssue() const override;
    std::optional<app::ClipboardResult> clipboardResult() const override;
    // The XDG autostart entry for this program's executable.
    bool launchAtLogin() const override;
    void setLaunchAtLogin(bool enabled) override;
    std::string executablePath() const override;

    const PresetDocument& document() const override;
    Preset clipboardPreset() const override;
    void commitDocument(const PresetDocument& next) override;
    std::optional<std::filesystem::path> outputDirectory(const Preset& preset,
                                                         const ClipboardRule& rule) const override;
    void rearmWatcher() override;
    std::string readableError(const std::string& description) const override;

protected:
    app::AppModel& model_;
    std::shared_ptr<app::AppPreferences> preferences_;
};

}  // namespace mirelo::ui::settings
