// What the settings window needs of the application model, the update driver and the desktop.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/settings/ClipboardSettings.h"

class QObject;
class QWidget;

namespace mirelo::ui::settings {

class SettingsHost : public ClipboardSettingsHost {
public:
    virtual app::AppPreferences& preferences() = 0;
    // Tells every open window that a preference changed, so texts, appearance and rows follow at once.
    virtual void preferencesChanged() = 0;
    // `changed` runs whenever the model publishes something the pages show, until `owner` is destroyed:
    // a closed window is freed, and nothing may call into it afterwards.
    virtual void observe(QObject& owner, std::function<void()> changed) = 0;

    virtual app::SettingsPage settingsPage() const = 0;
    virtual void setSettingsPage(app::SettingsPage page) = 0;
    virtual std::optional<std::string> notificationIssue() const = 0;
    virtual void clearNotificationIssue() = 0;
    virtual std::optional<std::string> clipboardIssue() const = 0;
    virtual std::optional<app::ClipboardResult> clipboardResult() const = 0;

    // Start at login; setting it throws std::exception with a readable description.
    virtual bool launchAtLogin() const = 0;
    virtual void setLaunchAtLogin(bool enabled) = 0;
    // Whether the desktop's notification service answers; the answer arrives on the main thread.
    virtual void askNotifications(std::function<void(bool granted)> answer) = 0;

    virtual void checkForUpdates() = 0;
    // "version (build)", with the development and unbundled words when the build left them out.
    virtual std::string versionLine() const = 0;
    // The product's web page over HTTPS; absent when the build names no web host.
    virtual std::optional<std::string> webAddress() const = 0;
    virtual void openPresetEditor(QWidget* parent) = 0;
    // This program's own executable, for the command-line guide and the Codex card.
    virtual std::string executablePath() const = 0;
};

}  // namespace mirelo::ui::settings
