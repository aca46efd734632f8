// The services the application starts: a watched folder processed through the watch loop, the tray and its
// menu, the commands' shortcuts and closing the main window.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include "ApplicationHarness.h"
#include "TrayHost.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/ui/watch/WatchActions.h"
#include "mirelo/shell/AppCommands.h"
#include "mirelo/shell/BackgroundServices.h"
#include "mirelo/shell/ShellSettingsHost.h"
#include "mirelo/shell/TrayController.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::shell::testing {
namespace {

using mirelo::testing::startTray;
using mirelo::testing::trayToolsInstalled;
using Status = app::ImageJob::Status;

int settingsWindows() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (dynamic_cast<ui::settings::SettingsWindow*>(widget)) ++count;
    return count;
}

QAction* actionTitled(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions())
        if (action->text() == title) return action;
    return nullptr;
}

TEST(WatchedFolder, AFileArrivingWhileTheWindowIsOpenIsProcessedExactlyOnce) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    const auto watched = harness.watch(harness.folder / "watched");
    ASSERT_TRUE(application.services().watchLoopRunning());
    // The window's rule operations pass through the running loop, so the ledger has one writer.
    EXPECT_EQ(&application.mainWindow().watchActions().loop(), &application.services().watchLoop());

    // The loop's first look at the folder first, so the file below is new to it and not taken as already there.
    const Uuid rule = application.model().document().watches.back().id;
    ASSERT_TRUE(waitFor([&] {
        const auto& states = application.model().ledger().states;
        const auto state = states.find(rule);
        return state != states.end() && state->second.initialized;
    }, 60000));
    const auto photo = harness.picture(watched / "arrived.png");
    ASSERT_TRUE(waitFor(
        [&] {
            const auto& jobs = application.model().jobs();
            return !jobs.empty() && !jobs.front().isWaitingOrProcessing();
        },
        60000));
    // Several more passes: neither the source nor its own output comes back.
    mirelo::testing::settle(7000);
    const auto& jobs = application.model().jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].source, photo);
    EXPECT_EQ(jobs[0].status, Status::completed) << jobs[0].error.value_or("");
    ASSERT_FALSE(jobs[0].results.empty());
    ASSERT_TRUE(jobs[0].results.front().output && jobs[0].results.front().output->url);
    EXPECT_TRUE(std::filesystem::exists(*jobs[0].results.front().output->url));
}

TEST(Commands, ShortcutsReachOneSettingsWindowAndTheMainWindowFromEitherWindow) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    ui::MainWindow& main = application.mainWindow();
    ASSERT_TRUE(waitFor([&] { return main.isActiveWindow(); }, 5000));
    QTest::keyClick(&main, Qt::Key_Comma, Qt::ControlModifier);
    auto* settings = ui::settings::SettingsWindow::existing();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([&] { return settings->isVisible(); }, 5000));
    QTest::keyClick(&main, Qt::Key_Comma, Qt::ControlModifier);
    application.openSettings();
    EXPECT_EQ(ui::settings::SettingsWindow::existing(), settings);
    EXPECT_EQ(settingsWindows(), 1);
    // The settings window carries the same commands: Ctrl+1 brings the main window back.
    EXPECT_TRUE(settings->actions().contains(application.commands().openMain()));
    main.hide();
    QTest::keyClick(settings, Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(main.isVisible());
    // Windows are matched to the desktop entry by its name.
    EXPECT_TRUE(QGuiApplication::desktopFileName().endsWith(".Mirelo"))
        << QGuiApplication::desktopFileName().toStdString();
    EXPECT_EQ(application.commands().settings()->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(application.commands().chooseImages()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(application.commands().quit()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
}

TEST(Commands, ChooseImagesOpensTheFileDialogOverTheMainWindowAndQueuesTheChoice) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    const auto photo = harness.picture(harness.folder / "in" / "chosen.png");
    application.commands().chooseImages()->trigger();
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            dialog = application.mainWindow().findChild<QFileDialog*>();
            return dialog && dialog->isVisible();
        },
        5000));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->setDirectory(QString::fromStdString(photo.parent_path().string()));
    dialog->selectFile(QString::fromStdString(photo.string()));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitFor([&] {
        const auto& jobs = application.model().jobs();
        return !jobs.empty() && !jobs.front().isWaitingOrProcessing();
    }));
    EXPECT_EQ(application.model().jobs().front().source, photo);
    EXPECT_EQ(application.model().jobs().front().status, Status::completed);
}

TEST(SettingsHooks, ReachTheUpdateDriverTheNotificationServiceAndOutliveTheWindow) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    // The X11 display is there, so the drop window is too.
    EXPECT_NE(application.dropWindow(), nullptr);
    ShellSettingsHost& host = application.settingsHost();
    EXPECT_EQ(host.versionLine(), versionLine(update::BuildSettings::configured()));

    application.openSettings(app::SettingsPage::about);
    auto* window = ui::settings::SettingsWindow::existing();
    ASSERT_NE(window, nullptr);
    // No session bus here: the notification service cannot answer, which counts as not allowed.
    std::optional<bool> granted;
    host.askNotifications([&](bool answer) { granted = answer; });
    ASSERT_TRUE(waitFor([&] { return granted.has_value(); }, 5000));
    EXPECT_FALSE(*granted);

    // The about page's check goes to the one update driver; this build has no signing key, so it says so.
    EXPECT_EQ(application.updater().phase(), ui::UpdatePhase::idle);
    host.checkForUpdates();
    EXPECT_NE(application.updater().phase(), ui::UpdatePhase::idle);

    // A notice after the window closed reaches nothing that is gone, and a new window hears it again.
    window->close();
    ASSERT_TRUE(waitFor([] { return ui::settings::SettingsWindow::existing() == nullptr; }, 5000));
    application.model().setSettingsPage(app::SettingsPage::general);
    application.model().setSettingsPage(app::SettingsPage::processing);
    mirelo::testing::settle(50);
    application.openSettings();
    ASSERT_NE(ui::settings::SettingsWindow::existing(), nullptr);
    application.model().setSettingsPage(app::SettingsPage::aiTools);
    mirelo::testing::settle(50);
}

TEST(UpdateButton, ShowsTheRememberedNewerVersionAndChecksThroughTheDriver) {
    ApplicationHarness harness;
    // A newer build found on this system before the restart.
    const QJsonObject badge{
        {"build", "999999"}, {"version", "9.9"}, {"system", QString::fromStdString(update::runningSystemVersion())}};
    platform::UserDefaults(harness.folder / "defaults.json")
        .set("availableUpdateBadge",
             platform::DefaultsValue(QJsonDocument(badge).toJson(QJsonDocument::Compact).toStdString()));
    harness.start();
    Application& application = *harness.application;
    ASSERT_EQ(application.updater().availableVersion(), "9.9");
    auto* button = application.mainWindow().updateButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "9.9");
    mirelo::testing::saveScreenshot(application.mainWindow(), "app-update-available", false);
    button->click();
    EXPECT_NE(application.updater().phase(), ui::UpdatePhase::idle);
}

TEST(WithoutTray, ClosingTheMainWindowQuits) {
    if (ui::TrayIcon::trayAvailable()) GTEST_SKIP() << "a tray is on this display";
    ApplicationHarness harness;
    harness.application->mainWindow().close();
    ASSERT_TRUE(waitFor([&] { return harness.exits == 1; }, 5000));
}

bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

TEST(Tray, ATrayThatComesAfterTheProgramGetsTheIcon) {
    if (!trayToolsInstalled()) GTEST_SKIP() << "trayer and xdotool come with scripts/install-deps";
    if (ui::TrayIcon::trayAvailable()) GTEST_SKIP() << "a tray is on this display already";
    ApplicationHarness harness;
    Application& application = *harness.application;
    ASSERT_NE(application.tray(), nullptr);
    EXPECT_FALSE(application.tray()->shown());
    QProcess trayer;
    ASSERT_TRUE(startTray(trayer));
    EXPECT_TRUE(waitFor([&] { return application.tray()->shown(); }, 3 * TrayController::trayRecheckMilliseconds));
    // From now on closing the main window leaves the program running.
    application.mainWindow().close();
    mirelo::testing::settle(100);
    EXPECT_EQ(harness.exits, 0);
    EXPECT_FALSE(application.mainWindow().isVisible());
    harness.application.reset();
    trayer.terminate();
    trayer.waitForFinished(3000);
    EXPECT_TRUE(waitFor([] { return !ui::TrayIcon::trayAvailable(); }, 5000));
}

TEST(Tray, TheIconKeepsTheProgramRunningAndItsMenuDoesWhatItSays) {
    if (!trayToolsInstalled()) GTEST_SKIP() << "trayer and xdotool come with scripts/install-deps";
    QProcess trayer;
    ASSERT_TRUE(startTray(trayer));

    {
        ApplicationHarness harness;
        Application& application = *harness.application;
        TrayController* tray = application.tray();
        ASSERT_NE(tray, nullptr);
        ASSERT_TRUE(tray->shown());
        ui::MainWindow& main = application.mainWindow();
        QMenu& menu = *tray->icon()->menu();

        // Closing the main window only hides it while the icon is there.
        main.close();
        mirelo::testing::settle(100);
        EXPECT_FALSE(main.isVisible());
        EXPECT_EQ(harness.exits, 0);
        ASSERT_NE(actionTitled(menu, "Open Mirelo"), nullptr);
        actionTitled(menu, "Open Mirelo")->trigger();
        EXPECT_TRUE(main.isVisible());

        // A click on the icon opens the main window as well.
        main.hide();
        const auto input = platform::openX11GlobalInput();
        const auto settled = mirelo::testing::settledAnchor(*tray->icon(), *input);
        ASSERT_TRUE(settled);
        const ui::DropRect anchor = *settled;
        ASSERT_TRUE(xdotool({"mousemove", QString::number(static_cast<int>(anchor.midX())),
                             QString::number(static_cast<int>(anchor.midY())), "click", "1"}));
        EXPECT_TRUE(waitFor([&] { return main.isVisible(); }, 10000));

        // A minimised window comes back out of the task bar, not only raised behind it.
        main.showMinimized();
        ASSERT_TRUE(waitFor([&] { return main.isMinimized(); }));
        actionTitled(menu, "Open Mirelo")->trigger();
        EXPECT_TRUE(main.isVisible() && !main.isMinimized());

        actionTitled(menu, "Settings")->trigger();
        ASSERT_NE(ui::settings::SettingsWindow::existing(), nullptr);
        ui::settings::SettingsWindow& settings = *ui::settings::SettingsWindow::existing();
        EXPECT_TRUE(settings.isVisible());
        settings.showMinimized();
        ASSERT_TRUE(waitFor([&] { return settings.isMinimized(); }));
        actionTitled(menu, "Settings")->trigger();
        EXPECT_TRUE(settings.isVisible() && !settings.isMinimized());
        // The main window's settings button asks the same way.
        settings.showMinimized();
        ASSERT_TRUE(waitFor([&] { return settings.isMinimized(); }));
        main.openSettings();
        EXPECT_EQ(ui::settings::SettingsWindow::existing(), &settings);
        EXPECT_TRUE(settings.isVisible() && !settings.isMinimized());
        settings.close();
        mirelo::testing::settle(50);

        // Clipboard compression without a usable output folder sends the user to the processing page.
        ASSERT_NE(actionTitled(menu, "Clipboard Compression"), nullptr);
        actionTitled(menu, "Clipboard Compression")->trigger();
        EXPECT_EQ(application.model().settingsPage(), app::SettingsPage::processing);
        ASSERT_NE(ui::settings::SettingsWindow::existing(), nullptr);
        EXPECT_FALSE(application.model().document().clipboard.value_or(ClipboardRule{}).enabled);

        PresetDocument document = application.model().document();
        // Compression switched on (here straight in the document) without an output folder: the running
        // watcher reports it, and the menu puts a warning on the item and the problem's line under it.
        ClipboardRule enabled;
        enabled.enabled = true;
        document.clipboard = enabled;
        application.model().commitDocument(document);
        application.model().clipboardState().setClipboardResult(app::ClipboardResult{3, 4, "clipboard_copied"});
        const QString issue = QString::fromStdString(application.preferences().text("clipboard_output_required"));
        const auto trayMenu = [&]() -> QMenu& { return *tray->icon()->menu(); };
        ASSERT_TRUE(waitFor([&] { return actionTitled(trayMenu(), issue) != nullptr; }, 10000));
        EXPECT_FALSE(actionTitled(trayMenu(), issue)->isEnabled());
        QAction* clipboard = actionTitled(trayMenu(), "Clipboard Compression");
        ASSERT_NE(clipboard, nullptr);
        EXPECT_TRUE(clipboard->isChecked());
        EXPECT_FALSE(clipboard->icon().isNull());
        const QString result =
            QString::fromStdString(application.preferences().text("clipboard_copied")) + QStringLiteral(" · 3/4");
        EXPECT_NE(actionTitled(trayMenu(), result), nullptr);
        mirelo::testing::saveScreenshot(trayMenu(), "app-tray-menu-warning", false);
        trayMenu().hide();
        // Switching it off from the menu commits the rule (the menu may have been rebuilt meanwhile).
        actionTitled(trayMenu(), "Clipboard Compression")->trigger();
        mirelo::testing::settle(50);
        EXPECT_FALSE(application.model().document().clipboard.value_or(ClipboardRule{}).enabled);

        // The preference takes the icon away and brings it back at run time.
        application.preferences().setShowStatusItem(false);
        application.settingsHost().preferencesChanged();
        EXPECT_FALSE(tray->shown());
        EXPECT_FALSE(tray->anchor(input.get()).has_value());
        application.preferences().setShowStatusItem(true);
        application.settingsHost().preferencesChanged();
        EXPECT_TRUE(tray->shown());
        mirelo::testing::saveScreenshot(*tray->icon()->menu(), "app-tray-menu", false);
        tray->icon()->menu()->hide();

        actionTitled(*tray->icon()->menu(), "Quit Mirelo")->trigger();
        EXPECT_EQ(harness.exits, 1);
        EXPECT_FALSE(tray->shown());
    }
    trayer.terminate();
    trayer.waitForFinished(3000);
}

}  // namespace
}  // namespace mirelo::shell::testing
