// The application object: creates the state in order, fills the windows' hooks, and starts the services
// the first time the main window shows.
#include "mirelo/shell/Application.h"

#include <filesystem>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>

#include "mirelo/app/QtPasteboard.h"
#include "mirelo/shell/AppCommands.h"
#include "mirelo/shell/BackgroundServices.h"
#include "mirelo/shell/FileDialogPicker.h"
#include "mirelo/shell/ShellSettingsHost.h"
#include "mirelo/shell/ShowRequests.h"
#include "mirelo/shell/TrayController.h"
#include "mirelo/shell/UpdateVersionFeed.h"
#include "mirelo/ui/dropwindow/AppModelBinding.h"
#include "mirelo/ui/dropwindow/DropWindow.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/QtTranslations.h"
#include "mirelo/ui/kit/WindowChrome.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/settings/SettingsWindow.h"
#include "mirelo/ui/watch/WatchActions.h"

namespace mirelo::shell {

Application::Application(ApplicationSetup setup) : setup_(std::move(setup)) {
    // The desktop matches windows to the desktop entry by this name (its file name without ".desktop").
    QGuiApplication::setDesktopFileName(QStringLiteral(MIRELO_APP_ID));
    // The installed icon theme carries it under the same name; otherwise (a build tree, an archive) the
    // drawing beside the symbols serves, so dialogs show the program's own icon everywhere.
    if (QIcon::hasThemeIcon(QStringLiteral(MIRELO_APP_ID))) {
        QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(MIRELO_APP_ID)));
    } else if (const auto& symbols = ui::Icons::installed().folder()) {
        const auto drawing = *symbols / "mirelo.svg";
        if (std::filesystem::exists(drawing)) QGuiApplication::setWindowIcon(QIcon(QString::fromStdString(drawing.string())));
    }
    // The tray decides whether closing the last window quits; the close filter below does the rest.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    preferences_ = std::make_shared<app::AppPreferences>(setup_.defaults, setup_.appearance);
    qtTexts_ = std::make_unique<ui::QtTranslations>();
    qtTexts_->use(preferences_->languageCode());
    const std::string build = setup_.updates.settings.build.value_or("0");
    updater_ = std::make_unique<update::UpdateChecker>(setup_.defaults, build, setup_.updates);
    model_ = std::make_unique<app::AppModel>(setup_.dataDirectory, setup_.services, setup_.processor);
    model_->setTerminationReply([this] { terminate(); });
    services_ = std::make_unique<BackgroundServices>(*model_, setup_.services,
                                                     std::make_unique<app::QtPasteboard>(QGuiApplication::clipboard()));
    binding_ = std::make_unique<ui::AppModelBinding>(*model_, preferences_, [this] { openSettings(); });

    SettingsHooks hooks;
    hooks.checkForUpdates = [this] { updater_->check(preferences_); };
    hooks.preferencesChanged = [this] { preferencesChanged(); };
    hooks.notifier = setup_.services.notifier;
    hooks.build = setup_.updates.settings;
    settingsHost_ = std::make_unique<ShellSettingsHost>(*model_, preferences_, std::move(hooks));
    updateFeed_ = std::make_unique<UpdateVersionFeed>(*updater_, preferences_);

    CommandHandlers handlers;
    handlers.openSettings = [this] { openSettings(); };
    handlers.chooseImages = [this] { model_->chooseImages(); };
    handlers.openMain = [this] { openMain(); };
    handlers.quit = [this] { requestQuit(); };
    commands_ = std::make_unique<AppCommands>(std::move(handlers),
                                              [this](std::string_view key) { return preferences_->text(key); });

    mainWindow_ = std::make_unique<ui::MainWindow>(*model_, *preferences_, updateFeed_.get(), setup_.reduceMotion);
    mainWindow_->openSettings = [this] { openSettings(); };
    mainWindow_->cancelFolderScan = [this] { model_->cancelFolderScan(); };
    mainWindow_->watchActions().useLoop(services_->watchLoop());
    mainWindow_->installEventFilter(this);
    commands_->attach(*mainWindow_);
    model_->setPicker(std::make_shared<FileDialogPicker>(mainWindow_.get(), *preferences_));

    if (setup_.showSocket)
        showRequests_ = std::make_unique<ShowRequests>(*setup_.showSocket, [this] { openMain(); });

    // However the event loop ends (a session ending, a signal), the services stop and the journal is written.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { shutDown(); });
}

Application::~Application() {
    // The settings window is the only window not owned here; it talks to the host below.
    delete ui::settings::SettingsWindow::existing();
    delete quitQuestion_.data();
    shutDown();
}

void Application::openMain() {
    ui::WindowChrome::bringToFront(*mainWindow_);
    // Renewed every time the main window shows.
    preferences_->applyAppearance();
    model_->setPreferences(preferences_);
    if (terminated_) return;
    startServicesOnce();
    updater_->startMonitoring(preferences_);
}

void Application::startServicesOnce() {
    if (servicesStarted_) return;
    servicesStarted_ = true;
    ui::TrayActions actions;
    actions.openMain = [this] { openMain(); };
    actions.openSettings = [this] { openSettings(); };
    actions.quit = [this] { requestQuit(); };
    tray_ = std::make_unique<TrayController>(*model_, *binding_, *preferences_, std::move(actions));

    ui::DropWindowHooks hooks;
    hooks.openMain = [this] { openMain(); };
    hooks.activate = [this] {
        if (!mainWindow_->isVisible()) return;
        mainWindow_->raise();
        mainWindow_->activateWindow();
    };
    hooks.anchor = [this](platform::GlobalInput& input) -> std::optional<ui::DropRect> {
        return tray_ ? tray_->anchor(&input) : std::nullopt;
    };
    // Null without an X11 display (Wayland without X11): there is no drop window then.
    dropWindow_ = ui::DropWindow::create(*model_, *binding_, std::move(hooks));
    services_->start();
}

void Application::openSettings(std::optional<app::SettingsPage> page) {
    preferences_->applyAppearance();
    auto& window = ui::settings::SettingsWindow::show(*settingsHost_, page);
    commands_->attach(window);
}

void Application::preferencesChanged() {
    qtTexts_->use(preferences_->languageCode());
    commands_->retitle();
    if (tray_) {
        tray_->preferencesChanged();
        // Without the tray icon a hidden main window could not be reached again.
        if (!tray_->shown() && !mainWindow_->isVisible() && !terminated_) openMain();
    }
    if (dropWindow_) dropWindow_->preferencesChanged();
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_.get() && event->type() == QEvent::Close && !terminated_) {
        // With a tray icon the window only hides and the icon brings it back; without one, closing the
        // main window is quitting, through the same question as any other quit.
        if (!(tray_ && tray_->shown())) {
            event->ignore();
            QMetaObject::invokeMethod(
                this, [this] { requestQuit(); }, Qt::QueuedConnection);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mirelo::shell
