// The windowed application: owns the preferences, the update driver and the model, and wires the windows,
// the tray, the drop window and the background services together.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/JobProcessing.h"
#include "mirelo/platform/UserDefaults.h"
#include "mirelo/shell/QuitConfirmation.h"
#include "mirelo/update/UpdateChecker.h"

#include <QMessageBox>

namespace mirelo::ui {
class AppModelBinding;
class DropWindow;
class MainWindow;
class QtTranslations;
}  // namespace mirelo::ui

namespace mirelo::shell {

class AppCommands;
class BackgroundServices;
class ShellSettingsHost;
class ShowRequests;
class TrayController;
class UpdateVersionFeed;

struct ApplicationSetup {
    ApplicationSetup(std::filesystem::path data, platform::UserDefaults store)
        : dataDirectory(std::move(data)), defaults(std::move(store)) {}

    std::filesystem::path dataDirectory;
    platform::UserDefaults defaults;
    app::DesktopServices services = app::DesktopServices::linuxDesktop();
    app::JobProcessor processor = app::pipelineProcessor();
    update::UpdateChecker::Services updates;
    app::AppPreferences::AppearanceApplier appearance;
    bool reduceMotion = false;
    // Ends the event loop once the quit is decided; none: QCoreApplication::exit.
    std::function<void()> exit;
    // Where a second start asks this window to come to the front; only the instance lock's holder sets it.
    std::optional<std::filesystem::path> showSocket;
};

class Application : public QObject {
public:
    explicit Application(ApplicationSetup setup);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Shows the one main window and runs the start wiring: the links, and the services once per process.
    void openMain();
    // Shows the one settings window, on `page` when one is given.
    void openSettings(std::optional<app::SettingsPage> page = std::nullopt);
    // Quits at once when nothing is under way; otherwise asks first.
    void requestQuit();

    app::AppModel& model() { return *model_; }
    app::AppPreferences& preferences() { return *preferences_; }
    update::UpdateChecker& updater() { return *updater_; }
    ui::MainWindow& mainWindow() { return *mainWindow_; }
    AppCommands& commands() { return *commands_; }
    BackgroundServices& services() { return *services_; }
    ShellSettingsHost& settingsHost() { return *settingsHost_; }
    // Null without a show socket, or when it could not be opened.
    ShowRequests* showRequests() const { return showRequests_.get(); }
    // Null until the main window was first shown, and where the desktop has no tray.
    TrayController* tray() const { return tray_.get(); }
    ui::DropWindow* dropWindow() const { return dropWindow_.get(); }
    // The quit question while it is open.
    QMessageBox* quitQuestion() const { return quitQuestion_.data(); }
    bool terminated() const { return terminated_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startServicesOnce();
    void preferencesChanged();
    void ask();
    void answer(QuitChoice choice);
    void terminate();
    void shutDown();

    ApplicationSetup setup_;
    std::shared_ptr<app::AppPreferences> preferences_;
    std::unique_ptr<update::UpdateChecker> updater_;
    std::unique_ptr<app::AppModel> model_;
    std::unique_ptr<BackgroundServices> services_;
    std::unique_ptr<ui::AppModelBinding> binding_;
    std::unique_ptr<ShellSettingsHost> settingsHost_;
    std::unique_ptr<UpdateVersionFeed> updateFeed_;
    std::unique_ptr<AppCommands> commands_;
    std::unique_ptr<ui::MainWindow> mainWindow_;
    std::unique_ptr<TrayController> tray_;
    std::unique_ptr<ui::DropWindow> dropWindow_;
    std::unique_ptr<ShowRequests> showRequests_;
    std::unique_ptr<ui::QtTranslations> qtTexts_;
    QPointer<QMessageBox> quitQuestion_;
    bool servicesStarted_ = false;
    bool shutDown_ = false;
    bool terminated_ = false;
};

}  // namespace mirelo::shell
