// The settings window under Xvfb: every page light and dark in English and Japanese, following changes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

#include "FakeCodex.h"
#include "Interaction.h"
#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "mirelo/ui/presets/PresetStore.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::ui::settings {
namespace {

using testing::saveScreenshot;
using testing::settle;
using testing::useTheme;

// Drives real settings windows through their widgets and reads the outcome back from a host that
// keeps everything in plain fields and a temporary folder. A test sets the host's page, document
// or language, shows a window, clicks or picks a menu item, lets the event loop settle, then
// checks both the stored preference and what the widgets show. Windows on one host share its
// preferences, and a change reaches them through the callbacks they registered with it. Widgets
// are mostly found by accessible name, so a lookup has to use the language in force at that
// moment.
class FakeHost : public SettingsHost {
public:
    // Declared before the preferences because their file lies in it: members are built in this
    // order and destroyed in reverse, so the folder is there first and goes last.
    mirelo::testing::TempDir folder;
    std::shared_ptr<app::AppPreferences> prefs =
        std::make_shared<app::AppPreferences>(platform::UserDefaults(folder / "defaults.json"));
    PresetDocument doc;
    app::SettingsPage page = app::SettingsPage::general;
    // Each window's observer, kept only while the window lives.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers;
    std::vector<SettingsWindow*> others;
    bool login = false;
    int updateChecks = 0;
    // Handed out by outputDirectory whatever preset and rule are asked about; left empty, it means
    // there is no folder.
    std::optional<std::filesystem::path> clipboardFolder;

    app::AppPreferences& preferences() override { return *prefs; }
    void preferencesChanged() override {
        // Runs over a copy because a callback may register another observer, and growing the
        // vector would invalidate the loop's iterators. The copied QPointers still turn null if an
        // earlier callback deletes an owner, so the check before each call holds. Entries of dead
        // owners stay in the list and are passed over.
        const auto current = observers;
        for (const auto& [owner, changed] : current)
            if (owner) changed();
    }
    void observe(QObject& owner, std::function<void()> changed) override {
        observers.emplace_back(&owner, std::move(changed));
    }
    app::SettingsPage settingsPage() const override { return page; }
    void setSettingsPage(app::SettingsPage p) override { page = p; }
    std::optional<std::string> notificationIssue() const override { return std::nullopt; }
    void clearNotificationIssue() override {}
    // This issue and the result below are fixed and never empty, so a page that shows them has
    // something to draw.
    std::optional<std::string> clipboardIssue() const override { return std::string("clipboard_permission"); }
    std::optional<app::ClipboardResult> clipboardResult() const override {
        return app::ClipboardResult{2, 3, "clipboard_copied"};
    }
    bool launchAtLogin() const override { return login; }
    void setLaunchAtLogin(bool enabled) override { login = enabled; }
    // Answers yes inside the call itself, before it returns, so no permission prompt has to be
    // waited for.
    void askNotifications(std::function<void(bool)> answer) override { answer(true); }
    void checkForUpdates() override { ++updateChecks; }
    std::string versionLine() const override { return "Development (unbundled)"; }
    std::optional<std::string> webAddress() const override { return std::string("https://mirelo.app/"); }
    void openPresetEditor(QWidget*) override {}
    std::string executablePath() const override { return "/opt/Mirelo/bin/mirelo"; }
    const PresetDocument& document() const override { return doc; }
    // Needs at least one preset in doc, since front() on an empty vector is undefined.
    Preset clipboardPreset() const override { return doc.presets.front(); }
    // Replaces the whole document and tells no observer; a window has to be refreshed to pick up
    // what it does not already know.
    void commitDocument(const PresetDocument& next) override { doc = next; }
    std::optional<std::filesystem::path> outputDirectory(const Preset&, const ClipboardRule&) const override {
        return clipboardFolder;
    }
    void rearmWatcher() override {}
    std::string readableError(const std::string& d) const override { return prefs->readableError(d); }
};

// The name must be in the window's current language. Null when nothing matches, which choose()
// turns into a test failure.
PopupMenuControl* choiceNamed(QWidget& window, const QString& name) {
    for (auto* control : window.findChildren<PopupMenuControl*>())
        if (control->accessibleName() == name) return control;
    return nullptr;
}

// Triggers the item of a freshly built menu directly, so no popup opens and no nested event loop
// runs. ASSERT_NE and FAIL return only from this function: after a failure here the calling test
// goes on, and its own checks run against the unchanged preference.
void choose(PopupMenuControl* control, const QString& title) {
    ASSERT_NE(control, nullptr);
    auto menu = control->buildMenu();
    for (QAction* action : menu->actions())
        if (action->text() == title) {
            action->trigger();
            settle(40);
            return;
        }
    FAIL() << "no item " << title.toStdString();
}

// The text must match in full, and hidden labels do not count, so text left on a page that is not
// showing cannot satisfy a check.
bool showsText(QWidget& window, const QString& text) {
    for (auto* label : window.findChildren<QLabel*>())
        if (label->text() == text && label->isVisible()) return true;
    return false;
}

TEST(SettingsScreens, EveryPageInBothLanguagesAndAppearances) {
    FakeHost host;
    host.doc.clipboard = ClipboardRule();
    host.doc.clipboard->enabled = true;
    host.clipboardFolder = "/home/ana/Pictures/Clipboard";
    automation::FakeInstall codex;
    codex.list("[]");
    // The fake's folder goes in front of the existing PATH, so its program is found before an
    // installed one while other tools stay reachable.
    const std::string path = (codex.dir / "bin").string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);

    SettingsWindow window(host);
    window.show();
    for (AppLanguage language : {AppLanguage::english, AppLanguage::japanese}) {
        host.prefs->setLanguage(language);
        const char* code = language == AppLanguage::english ? "en" : "ja";
        for (bool dark : {false, true}) {
            useTheme(dark);
            for (app::SettingsPage page : app::allSettingsPages) {
                // Setting the host's page does not move the window; the refresh makes it read the
                // page and rebuild.
                host.page = page;
                window.refresh();
                // The tool's status on the AI tools page arrives some time after the page is
                // shown, so that page gets 600 ms instead of 60. The second refresh then draws it
                // with what has come in.
                settle(page == app::SettingsPage::aiTools ? 600 : 60);
                window.refresh();
                settle(60);
                // saveScreenshot adds the appearance and extension, so a page with raw value
                // "about" in Japanese and dark ends as settings-about-ja-dark.png.
                const std::string name = std::string("settings-") + std::string(app::rawValue(page)) + "-" + code;
                saveScreenshot(window, name, dark);
                // This page can be longer than the window, so a second picture is taken from its
                // lower end.
                if (page == app::SettingsPage::processing) {
                    auto* scroll = window.findChild<QScrollArea*>();
                    ASSERT_NE(scroll, nullptr);
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    settle(40);
                    saveScreenshot(window, name + "-end", dark);
                }
            }
        }
    }
}

// The clipboard's folder chooser says what it is for inside itself; its title keeps only its name.
TEST(SettingsScreens, TheClipboardFolderChooserShowsItsPromptInside) {
    FakeHost host;
    host.doc.clipboard = ClipboardRule();
    host.doc.clipboard->enabled = true;
    host.clipboardFolder = "/home/ana/Pictures/Clipboard";
    host.prefs->setLanguage(AppLanguage::english);
    host.page = app::SettingsPage::processing;
    useTheme(false);
    SettingsWindow window(host);
    window.show();
    window.refresh();
    settle(60);
    // The wanted text may be the button's accessible name or its visible text, so both are
    // compared; with several matches the last one is used.
    QAbstractButton* choose = nullptr;
    for (auto* button : window.findChildren<QAbstractButton*>())
        if (button->accessibleName() == "Choose Folder" || button->text() == "Choose Folder") choose = button;
    ASSERT_NE(choose, nullptr);
    choose->click();
    QFileDialog* chooser = nullptr;
    // The chooser is assigned inside the condition, so when the wait succeeds the pointer is set
    // and the dialog is visible. It is found as a descendant of the settings window.
    ASSERT_TRUE(testing::waitFor([&] { return (chooser = window.findChild<QFileDialog*>()) && chooser->isVisible(); }));
    EXPECT_EQ(chooser->windowTitle().toStdString(), host.prefs->text("clipboard_folder_title"));
    auto* prompt = chooser->findChild<QLabel*>("folderChooserPrompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text().toStdString(), host.prefs->text("clipboard_folder_change_prompt"));
    EXPECT_TRUE(prompt->isVisible());
    chooser->reject();
}

TEST(SettingsScreens, LanguageAndAppearanceFollowInEveryWindow) {
    FakeHost host;
    host.prefs->setLanguage(AppLanguage::english);
    // Both windows stand on the same host, so a change made in one has to reach the other through
    // the host's observers.
    SettingsWindow first(host);
    SettingsWindow second(host);
    first.show();
    second.show();
    settle(60);
    ASSERT_TRUE(showsText(second, "General"));

    // The control is looked up by its English name because the switch has not happened yet; the
    // language's own name is the item's title.
    choose(choiceNamed(first, "Language"), "日本語");
    settle(60);
    EXPECT_EQ(host.prefs->language(), AppLanguage::japanese);
    const QString general = QString::fromStdString(host.prefs->text("general"));
    EXPECT_NE(general, "General");
    EXPECT_TRUE(showsText(first, general));
    EXPECT_TRUE(showsText(second, general));

    // From here the names are Japanese, so both the control and the item are looked up through the
    // preferences' texts. This time the change starts in the second window.
    choose(choiceNamed(second, QString::fromStdString(host.prefs->text("appearance"))),
           QString::fromStdString(host.prefs->text("dark")));
    EXPECT_EQ(host.prefs->appearance(), "dark");
    // Reads the stored defaults as well as the getter, so a value kept only in memory would not
    // pass.
    EXPECT_EQ(host.prefs->defaults().string("appearance"), "dark");
}

TEST(SettingsScreens, TrayIconOffAndOnAgain) {
    FakeHost host;
    host.prefs->setLanguage(AppLanguage::english);
    SettingsWindow window(host);
    window.show();
    settle(60);
    // Looked up again on each use, because a click or refresh can rebuild the page and leave an
    // earlier pointer dangling. The cast on the null return gives both returns one type, which the
    // lambda's deduced return type requires.
    const auto traySwitch = [&window] {
        for (auto* button : window.findChildren<QAbstractButton*>())
            if (button->accessibleName() == "Tray Icon") return button;
        return static_cast<QAbstractButton*>(nullptr);
    };
    ASSERT_NE(traySwitch(), nullptr);
    QTest::mouseClick(traySwitch(), Qt::LeftButton);
    settle(60);
    EXPECT_FALSE(host.prefs->showStatusItem());
    EXPECT_FALSE(host.prefs->defaults().boolean("showStatusItem"));
    EXPECT_FALSE(traySwitch()->isChecked());

    // The processing page then shows the drop window switch off and disabled, its stored value kept.
    host.page = app::SettingsPage::processing;
    // The page was changed on the host behind the window's back, so the window must be told to
    // read it again.
    window.refresh();
    settle(60);
    EXPECT_TRUE(showsText(window, "Needs the tray icon."));
    EXPECT_TRUE(host.prefs->quickWindowEnabled());

    host.page = app::SettingsPage::general;
    window.refresh();
    settle(60);
    QTest::mouseClick(traySwitch(), Qt::LeftButton);
    settle(60);
    EXPECT_TRUE(host.prefs->showStatusItem());
    EXPECT_TRUE(traySwitch()->isChecked());
}

TEST(SettingsScreens, Guides) {
    FakeHost host;
    host.page = app::SettingsPage::aiTools;
    for (AppLanguage language : {AppLanguage::english, AppLanguage::japanese}) {
        host.prefs->setLanguage(language);
        for (bool dark : {false, true}) {
            useTheme(dark);
            // A new window for each of the four language and appearance pairs, so every guide is
            // opened from a page built entirely under that pair.
            SettingsWindow window(host);
            window.show();
            settle(60);
            for (const char* key : {"ai_tools_guide", "cli_open_guide"}) {
                const QString title = QString::fromStdString(host.prefs->text(key));
                QAbstractButton* opener = nullptr;
                for (auto* button : window.findChildren<QAbstractButton*>())
                    if (button->accessibleName() == title || button->text() == title) opener = button;
                ASSERT_NE(opener, nullptr) << key;
                opener->click();
                settle(60);
                // Takes the first dialog found below the window, so only one guide may be open at
                // a time; the accept and settle at the end of the loop close it before the next
                // key.
                auto* guide = window.findChild<QDialog*>();
                ASSERT_NE(guide, nullptr);
                saveScreenshot(
                    *guide, std::string("settings-guide-") + key + (language == AppLanguage::english ? "-en" : "-ja"),
                    dark);
                guide->accept();
                settle(30);
            }
        }
    }
}

// The AI tools page with a fake `codex` first on PATH that lists no servers yet.
struct AiToolsWithFakeCodex {
    automation::FakeInstall codex;
    // Read before the constructor body changes PATH, since members are initialised first. PATH
    // must be set, because a std::string cannot be built from null.
    const std::string oldPath = std::getenv("PATH");
    FakeHost host;
    // Declared last so that it is destroyed first, while the host it refers to and the fake
    // program still exist.
    std::unique_ptr<SettingsWindow> window;

    AiToolsWithFakeCodex() {
        codex.list("[]");
        // PATH has to be changed before the window is built, or its first look for the tool could
        // find an installed one.
        const std::string path = (codex.dir / "bin").string() + ":" + oldPath;
        ::setenv("PATH", path.c_str(), 1);
        host.prefs->setLanguage(AppLanguage::english);
        host.page = app::SettingsPage::aiTools;
        window = std::make_unique<SettingsWindow>(host);
        window->show();
    }
    // Puts PATH back, so later tests in the same process do not look in this fake's folder.
    ~AiToolsWithFakeCodex() { ::setenv("PATH", oldPath.c_str(), 1); }
};

TEST(SettingsScreens, ConnectsToAFakeCodex) {
    AiToolsWithFakeCodex page;
    FakeHost& host = page.host;
    SettingsWindow& window = *page.window;
    // The status is empty until the tool has answered. Up to 50 rounds of at least 50 ms give it
    // about 2.5 seconds, and the loop ends as soon as an answer is there, whichever it is.
    for (int i = 0; i < 50 && !window.state().codex.status(); ++i) settle(50);
    ASSERT_EQ(window.state().codex.status(), CodexStatus::available);
    window.connectCodex();
    // The connection is already under way when connectCodex returns and finishes only while the
    // event loop runs, hence the polling below, with about 5 seconds to spare.
    EXPECT_TRUE(window.state().codex.connecting());
    for (int i = 0; i < 100 && window.state().codex.connecting(); ++i) settle(50);
    EXPECT_EQ(window.state().codex.status(), CodexStatus::configured);
    settle(60);
    EXPECT_TRUE(showsText(window, QString::fromStdString(host.prefs->text("codex_configured"))));
}

TEST(SettingsScreens, TheConnectButtonRegistersTheMCPServerWithCodex) {
    AiToolsWithFakeCodex page;
    FakeHost& host = page.host;
    SettingsWindow& window = *page.window;
    // The button must be visible to count, so the wait below also covers the time until the page
    // has its status and offers the connection.
    const auto connectButton = [&window] {
        for (auto* button : window.findChildren<QAbstractButton*>())
            if (button->accessibleName() == "Connect" && button->isVisible()) return button;
        return static_cast<QAbstractButton*>(nullptr);
    };
    ASSERT_TRUE(mirelo::testing::waitFor([&] { return connectButton() != nullptr; }, 5000));
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    // Both conditions are needed: the status alone could be read while the connection is still
    // finishing its work.
    ASSERT_TRUE(mirelo::testing::waitFor(
        [&] { return window.state().codex.status() == CodexStatus::configured && !window.state().codex.connecting(); },
        5000));
    settle(60);
    EXPECT_TRUE(showsText(window, QString::fromStdString(host.prefs->text("codex_configured"))));

    // The tool was asked, by argument vector, to start this program's MCP server by its absolute path.
    const std::string calls = page.codex.calls();
    // The fake logs one argument per line, so this text stands for four separate arguments in a
    // row. A command line joined into one string would not match.
    const auto add = calls.find("mcp\nadd\nmirelo\n--\n");
    ASSERT_NE(add, std::string::npos) << calls;
    const auto command = add + std::string("mcp\nadd\nmirelo\n--\n").size();
    // The program is the text up to the next line end. With "/opt/x" logged after the 18
    // characters searched for, command points at its slash and the length comes to 6.
    const std::string program = calls.substr(command, calls.find('\n', command) - command);
    EXPECT_TRUE(std::filesystem::path(program).is_absolute()) << program;
    // Eight characters are compared: the line end after the program, "mcp" and "--" with a line
    // end each. They show that the program's own arguments follow it separately.
    EXPECT_EQ(calls.substr(command + program.size(), 8), "\nmcp\n--\n");
}

// The main window with the preset editor opened from it and the settings window, in English and light, over
// one set of preferences whose appearance is applied to the application as the windowed program does.
struct OpenWindows {
    // First member, so it is destroyed last: the model's data lies in its folder, and the windows
    // use its preferences.
    FakeHost host;
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<MainWindow> main;
    // The editor belongs to the main window and can be deleted when it closes; the QPointer then
    // turns null instead of dangling.
    QPointer<presets::PresetEditorSheet> editor;
    std::unique_ptr<SettingsWindow> settings;

    OpenWindows() {
        // Replaces the host's default preferences, which have no appearance callback. This must
        // come before any window is built, so that the main window, the editor and the settings
        // window all hold this one object.
        host.prefs = std::make_shared<app::AppPreferences>(
            platform::UserDefaults(host.folder / "themed.json"),
            [](app::AppearanceMode mode) { useTheme(mode == app::AppearanceMode::dark); });
        host.prefs->setLanguage(AppLanguage::english);
        host.prefs->setAppearance("light");
        model = std::make_unique<app::AppModel>(host.folder / "data", app::DesktopServices::linuxDesktop());
        main = std::make_unique<MainWindow>(*model, *host.prefs, nullptr, true);
        main->show();
        settle(60);
        // The editor is opened by its button, as a user would, and then found as a child of the
        // main window. The pointer stays null if none opened, which the tests check first.
        mirelo::testing::click(main->findChild<QWidget*>("managePresets"));
        editor = main->findChild<presets::PresetEditorSheet*>();
        settings = std::make_unique<SettingsWindow>(host);
        settings->show();
        settle(100);
    }
    // Closes the editor while the main window and the model are still alive, and lets the work
    // that closing posts run before the members are destroyed.
    ~OpenWindows() {
        if (editor) editor->reject();
        settle(30);
    }
};

TEST(SettingsScreens, AppearanceFollowsInEveryOpenWindow) {
    OpenWindows windows;
    FakeHost& host = windows.host;
    app::AppModel& model = *windows.model;
    MainWindow& main = *windows.main;
    presets::PresetEditorSheet* editor = windows.editor;
    ASSERT_NE(editor, nullptr);
    SettingsWindow& settings = *windows.settings;

    // The window colour a widget paints at its corner, as a lightness from 0 to 1.
    const auto lightness = [](QWidget& widget) { return widget.grab().toImage().pixelColor(3, 3).lightnessF(); };
    // Checks the light start first, so that the dark values further down prove a change. The two
    // limits lie far apart, at 0.8 and 0.25, and leave room for shades that differ from window to
    // window.
    for (QWidget* window : std::initializer_list<QWidget*>{&main, editor, &settings})
        EXPECT_GT(lightness(*window), 0.8) << window->metaObject()->className();

    choose(choiceNamed(settings, "Appearance"), "Dark");
    settle(150);
    EXPECT_EQ(host.prefs->appearance(), "dark");
    for (QWidget* window : std::initializer_list<QWidget*>{&main, editor, &settings})
        EXPECT_LT(lightness(*window), 0.25) << window->metaObject()->className();
    saveScreenshot(main, "appearance-follows-main", true);
    // The open editor looks as one opened in the dark theme does, drawn titles and styled fields included.
    const QImage followed = saveScreenshot(*editor, "appearance-follows-editor", true);
    presets::ModelPresetStore store(model);
    // Built after the switch on the same model and preferences, so any difference from the open
    // editor comes from what that one failed to update. It has the main window as parent but lives
    // on the stack; declared later than the windows, it is destroyed first and leaves its parent's
    // children before the parent goes.
    presets::PresetEditorSheet fresh(store, *host.prefs, std::nullopt, &main);
    const QImage opened = saveScreenshot(fresh, "appearance-follows-editor-fresh", true);
    // QImage compares size and pixels, so one leftover light-theme colour or a shifted widget is
    // enough to fail.
    EXPECT_TRUE(followed == opened);
    fresh.reject();

    // Back again, to show that following works in both directions and more than once.
    choose(choiceNamed(settings, "Appearance"), "Light");
    settle(150);
    for (QWidget* window : std::initializer_list<QWidget*>{&main, editor, &settings})
        EXPECT_GT(lightness(*window), 0.8) << window->metaObject()->className();
}

TEST(SettingsScreens, AnOpenPresetEditorFollowsTheLanguage) {
    OpenWindows windows;
    FakeHost& host = windows.host;
    presets::PresetEditorSheet* editor = windows.editor;
    ASSERT_NE(editor, nullptr);
    SettingsWindow& settings = *windows.settings;
    ASSERT_NE(editor->findChild<QWidget*>("saveButton"), nullptr);
    EXPECT_EQ(editor->findChild<QWidget*>("saveButton")->accessibleName(), "Save");

    choose(choiceNamed(settings, "Language"), "日本語");
    settle(100);
    const QString save = QString::fromStdString(host.prefs->text("save_preset"));
    // Fatal on purpose: if the translated text were still "Save", the next check would pass
    // without the button having followed.
    ASSERT_NE(save, "Save");
    EXPECT_EQ(editor->findChild<QWidget*>("saveButton")->accessibleName(), save);
    EXPECT_EQ(editor->findChild<QWidget*>("closeButton")->accessibleName(),
              QString::fromStdString(host.prefs->text("close")));
    const auto* slider = editor->findChild<QWidget*>("qualitySlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->accessibleName(), QString::fromStdString(host.prefs->text("image_quality")));
    // The strip is rebuilt: until the old rows are deleted a lookup can still find one of them.
    const QString baseName = QString::fromStdString("preset-" + Preset::baseID.string());
    const QString defaultName = QString::fromStdString(host.prefs->text("default_preset"));
    // Polls for up to 10 seconds and looks the row up afresh each round, so a null or an old row
    // found in between only means another try.
    EXPECT_TRUE(mirelo::testing::waitFor(
        [&] {
            const auto* base = editor->findChild<QWidget*>(baseName);
            return base && base->accessibleName() == defaultName;
        },
        10000));
    saveScreenshot(*editor, "preset-editor-language-followed-ja", false);
    // The main window behind the editor follows as well.
    EXPECT_EQ(windows.main->findChild<QWidget*>("managePresets")->accessibleName(),
              QString::fromStdString(host.prefs->text("manage_presets")));
}

TEST(SettingsScreens, ShowRaisesTheOneWindow) {
    FakeHost host;
    SettingsWindow& first = SettingsWindow::show(host, app::SettingsPage::processing);
    // Called without a page, it must return the same window and leave the page chosen by the first
    // call, as the checks below show.
    SettingsWindow& again = SettingsWindow::show(host);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(host.page, app::SettingsPage::processing);
    EXPECT_EQ(first.size(), SettingsWindow::defaultSize);
    EXPECT_EQ(first.minimumSize(), SettingsWindow::smallestSize);
    // The window was opened over this test's host, which ends with the test, so it is closed and
    // the event loop run first.
    first.close();
    settle(20);
}

}  // namespace
}  // namespace mirelo::ui::settings

#include <QColorDialog>
#include <QMessageBox>
#include <QScreen>

namespace mirelo::ui::settings {
namespace {

// Measures the row's top in the window's own coordinates, so where the window lands on the screen
// does not matter. The expected value is 74.
TEST(SettingsScreens, TheSidebarsFirstRowSitsUnderTheTitleBarBand) {
    FakeHost host;
    host.prefs->setLanguage(AppLanguage::english);
    SettingsWindow window(host);
    window.show();
    settle(60);
    QAbstractButton* first = nullptr;
    for (auto* button : window.findChildren<QAbstractButton*>())
        if (button->accessibleName() == QString::fromStdString(host.prefs->text("general"))) first = button;
    ASSERT_NE(first, nullptr);
    // A 68-high band, then the stack's 6 between children.
    EXPECT_EQ(first->mapTo(&window, QPoint(0, 0)).y(), 68 + 6);
}

TEST(SettingsScreens, OneColourDialogBesideTheSwatchThatFollowsTheChoice) {
    FakeHost host;
    host.prefs->setLanguage(AppLanguage::english);
    host.page = app::SettingsPage::processing;
    // One preset is put in because the host's clipboardPreset takes the first of the list.
    host.doc.presets = {Preset()};
    SettingsWindow window(host);
    window.show();
    settle(80);
    auto* scroll = window.findChild<QScrollArea*>();
    // Looked up on each use, because the refresh further down rebuilds the page and replaces the
    // swatch.
    const auto swatch = [&] { return window.findChild<QAbstractButton*>("matteSwatch"); };
    ASSERT_NE(swatch(), nullptr);
    // Scrolled into view before the clicks, so that its place on the screen is a real one when the
    // dialog is compared with it.
    scroll->ensureWidgetVisible(swatch());
    settle(40);
    swatch()->click();
    settle(60);
    // The second click comes while the dialog is open and must reuse it; the count of one below
    // fails if each click makes its own.
    swatch()->click();
    settle(60);
    const auto dialogs = window.findChildren<QColorDialog*>();
    ASSERT_EQ(dialogs.size(), 1) << "a dialog per click";
    QColorDialog* dialog = dialogs.front();
    ASSERT_TRUE(dialog->isVisible());
    // Mapped to screen coordinates because frameGeometry of a top-level window is in those too,
    // and includes the title bar.
    const QRect swatchBox(swatch()->mapToGlobal(QPoint(0, 0)), swatch()->size());
    const QRect frame = dialog->frameGeometry();
    EXPECT_FALSE(frame.intersects(swatchBox)) << "the dialog covers the swatch";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
    saveScreenshot(*dialog, "settings-matte-dialog", false);

    // The swatch and its text follow the dialog while it is still open.
    dialog->setCurrentColor(QColor(255, 0, 0));
    settle(30);
    // The preference keeps the colour without the "#" that the label puts in front: red 255, green
    // 0, blue 0 gives FF0000.
    EXPECT_EQ(host.prefs->processingOptions().matteHex, "FF0000");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(window.findChild<QLabel*>("matteHex")->text(), "#FF0000");
    EXPECT_EQ(swatch()->grab().toImage().pixelColor(24, 14), QColor(255, 0, 0));
    // A rebuilt page (the window came back to the front) still feeds the same dialog.
    window.refresh();
    settle(60);
    // A second colour, so the check cannot pass on the red left from before the rebuild.
    dialog->setCurrentColor(QColor(0, 0, 255));
    settle(30);
    EXPECT_EQ(host.prefs->processingOptions().matteHex, "0000FF");
    EXPECT_EQ(window.findChild<QLabel*>("matteHex")->text(), "#0000FF");
    dialog->reject();
}

TEST(SettingsScreens, TheAboutPageShowsTheProgramsIcon) {
    FakeHost host;
    host.prefs->setLanguage(AppLanguage::english);
    host.page = app::SettingsPage::about;
    SettingsWindow window(host);
    window.show();
    settle(80);
    auto* logo = window.findChild<QLabel*>("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(112, 112));
    // The icon's own teal tile and white card, not a symbol tinted in one colour.
    const QImage picture = logo->pixmap().toImage();
    // Both samples lie on the vertical middle line. In a picture of 112 by 112 pixels the first is
    // at (56, 11), near the top edge, and the second at (56, 44).
    const QColor tile = picture.pixelColor(picture.width() / 2, picture.height() / 10);
    const QColor card = picture.pixelColor(picture.width() / 2, picture.height() * 2 / 5);
    // The margin of 40 rules out greys, whose channels are equal. Together with the near-white
    // limit of 230 out of 255 below, it asks for two different colours in one picture.
    EXPECT_GT(tile.green(), tile.red() + 40) << tile.name().toStdString();
    EXPECT_GT(card.lightness(), 230) << card.name().toStdString();
}

}  // namespace
}  // namespace mirelo::ui::settings

namespace mirelo::ui::settings {
namespace {

// The settings window, its notice and its colour dialog on the screen the test's server has.
TEST(SettingsScreenFit, TheWindowItsNoticeAndItsColourDialogLieInsideTheScreen) {
    FakeHost host;
    host.prefs->setLanguage(AppLanguage::english);
    host.page = app::SettingsPage::processing;
    host.doc.presets = {Preset()};
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    SettingsWindow window(host);
    // Asked to open half off the screen's lower right corner.
    window.move(area.right() - 300, area.bottom() - 200);
    window.show();
    settle(80);
    EXPECT_TRUE(area.contains(window.frameGeometry()));

    window.showMessage("A notice with a message long enough to make the box wider than a short one would be.");
    settle(60);
    auto* notice = window.findChild<QMessageBox*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(area.contains(notice->frameGeometry()));
    // The notice is closed before the swatch is clicked, so it can neither block the click nor
    // cover the dialog in the picture.
    notice->accept();
    settle(20);

    auto* scroll = window.findChild<QScrollArea*>();
    auto* swatch = window.findChild<QAbstractButton*>("matteSwatch");
    ASSERT_NE(swatch, nullptr);
    scroll->ensureWidgetVisible(swatch);
    settle(40);
    swatch->click();
    settle(60);
    auto* dialog = window.findChild<QColorDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(area.contains(dialog->frameGeometry()));
    // The screen's size becomes part of the file name, so runs on different screens do not
    // overwrite each other's pictures.
    const QString size = QString::number(area.width()) + "x" + QString::number(area.height());
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QString::fromStdString((testing::screenshotFolder() / "screen-settings-matte-dialog-").string()) + size +
        ".png");
    dialog->reject();
}

}  // namespace
}  // namespace mirelo::ui::settings
