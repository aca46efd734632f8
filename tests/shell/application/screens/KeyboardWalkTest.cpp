// Every window with the keyboard alone: Tab reaches every control in reading order, Space or Return acts
// on it, and the focus is still on it afterwards.
#include <gtest/gtest.h>

#include <iostream>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QDialog>

#include "ApplicationHarness.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::shell::testing {
namespace {

using ui::settings::SettingsWindow;

// What a screen reader calls the focused control.
QString spokenName(QWidget* widget) {
    if (!widget) return QStringLiteral("<nothing>");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    return element ? element->text(QAccessible::Name) : QString();
}

// The focused controls met by pressing Tab from the window's start until the focus comes round again.
std::vector<QWidget*> tabWalk(QWidget& window) {
    std::vector<QWidget*> met;
    if (QWidget* first = QApplication::focusWidget(); first && first->window() == &window) met.push_back(first);
    for (int step = 0; step < 120; ++step) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from && from->window() == &window ? from : &window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now->window() != &window) break;
        if (!met.empty() && now == met.front()) break;
        met.push_back(now);
    }
    return met;
}

std::vector<QString> names(const std::vector<QWidget*>& widgets) {
    std::vector<QString> out;
    for (QWidget* widget : widgets) out.push_back(spokenName(widget));
    return out;
}

// A window's control as a keyboard user meets it: its spoken name and whether pressing it is tried here
// (closing the drop panel or starting at login would leave the window or touch the desktop).
struct Stop {
    QString name;
    bool press = true;
};

// A window, how to bring it up, and its controls in reading order.
struct WalkRow {
    const char* window;
    std::function<QWidget*(Application&)> open;
    std::vector<Stop> stops;
    // The control focused in the window's screenshots.
    QString pictured;
};

bool activate(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    return waitFor([&] { return window.isActiveWindow(); }, 5000);
}

// Closes what a control opened: menus, dialogs and other windows, so the focus can come home.
void closeWhatOpened(QWidget& home, const QWidgetList& before) {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == &home || !top->isVisible() || before.contains(top)) continue;
        if (auto* dialog = qobject_cast<QDialog*>(top)) dialog->reject(); else top->close();
    }
}

// Tabs from where the focus is to the next control with this spoken name; null when it never comes.
QWidget* tabTo(QWidget& window, const QString& name) {
    for (int step = 0; step < 120; ++step) {
        QWidget* now = QApplication::focusWidget();
        if (now && now->window() == &window && spokenName(now) == name) return now;
        QTest::keyClick(now && now->window() == &window ? now : &window, Qt::Key_Tab);
    }
    return nullptr;
}

// Presses the control's key with a watcher running, since a menu or a modal dialog runs its own loop;
// says whether the control did something.
bool press(QWidget& window, QWidget* control) {
    bool acted = false;
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (button) QObject::connect(button, &QAbstractButton::clicked, [&] { acted = true; });
    auto* field = qobject_cast<QLineEdit*>(control);
    if (field) QObject::connect(field, &QLineEdit::returnPressed, [&] { acted = true; });
    const QWidgetList before = QApplication::topLevelWidgets();
    QTimer closer;
    closer.setInterval(60);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) acted = true;
        closeWhatOpened(window, before);
    });
    closer.start();
    QTest::keyClick(control, field ? Qt::Key_Return : Qt::Key_Space);
    mirelo::testing::settle(120);
    closeWhatOpened(window, before);
    closer.stop();
    if (!window.isActiveWindow()) activate(window);
    // The window gives the focus back to its last control once it is active again, which can take a while
    // on a busy display.
    waitFor([&] {
        QWidget* focused = QApplication::focusWidget();
        return window.isActiveWindow() && focused && focused->window() == &window;
    }, 5000);
    return acted;
}

std::vector<WalkRow> walkTable() {
    const auto settingsPage = [](app::SettingsPage page) {
        return [page](Application& application) -> QWidget* {
            application.openSettings(page);
            return SettingsWindow::existing();
        };
    };
    std::vector<Stop> sidebar{{"General"}, {"Processing"}, {"AI Tools"}, {"About"}};
    const auto withSidebar = [&](std::vector<Stop> page) {
        std::vector<Stop> all = sidebar;
        all.insert(all.end(), page.begin(), page.end());
        return all;
    };
    std::vector<Stop> clipboard{{"Clipboard Compression", false}};
    for (const char* chip : {"PNG", "JPEG", "WebP", "AVIF", "HEIC", "APNG", "GIF", "TIFF", "SVG", "JXL", "PDF"})
        clipboard.push_back({chip});
    // The drop window's rows are off here: without a tray there is no tray icon to drag to.
    for (const char* stop : {"Preset", "Choose Folder", "Copy Results Back", "When a File Exists", "Open Output Folder When Done", "Keep Metadata",
                             "Images at Once", "Allow Upscaling", "Resize Fit", "Matte Colour", "Manage Presets"})
        clipboard.push_back({stop});
    return {
        {"main", [](Application& application) -> QWidget* {
             application.openMain();
             return &application.mainWindow();
         },
         {{"Batch"}, {"Watch"}, {"Settings"}, {"Choose Images"}, {"Preset - Default · Original format · Balanced"},
          {"Manage Presets"}},
         "Preset - Default · Original format · Balanced"},
        {"watch list", [](Application& application) -> QWidget* {
             application.openMain();
             application.mainWindow().setWatchMode(true);
             return &application.mainWindow();
         },
         // The rule's switch is named after its folder, a temporary one here, so it is met but not listed.
         {{"Batch"}, {"Watch"}, {"Settings"}, {"Add Folder"}, {"Edit Watched Folder"}, {"Show in Folder", false},
          {"Stop Watching"}},
         "Add Folder"},
        {"settings general", settingsPage(app::SettingsPage::general),
         withSidebar({{"Appearance"}, {"Language"}, {"Start at Login", false}, {"Tray Icon"}, {"Notify When Done"},
                      {"Play Sound When Done"}}),
         "Appearance"},
        {"settings processing", settingsPage(app::SettingsPage::processing), withSidebar(clipboard), "WebP"},
        {"settings about", settingsPage(app::SettingsPage::about),
         withSidebar({{"Check for Updates"}, {"Mirelo on the web", false}}), "Check for Updates"},
        {"preset editor",
         [](Application& application) -> QWidget* {
             application.openMain();
             application.model().setShowPreset(true);
             QWidget* sheet = nullptr;
             waitFor([&] {
                 sheet = application.mainWindow().findChild<ui::presets::PresetEditorSheet*>();
                 return sheet && sheet->isVisible();
             }, 5000);
             return sheet;
         },
         {{"Default"}, {"Add Preset", false}, {"Image Quality"}, {"Next to original"}, {"Ask each time"}, {"Fixed folder"},
          {"Save in a subfolder"}, {"Replace existing files"}, {"Output"}, {"Add Output Set"}, {"Add Output"},
          {"Original name"}, {"Original format"}, {"Output size"}, {"Suffix", false}, {"Insert Variable"},
          {"Close", false}, {"Save", false}},
         "Original format"},
    };
}

void dump(const char* title, const std::vector<QString>& walked) {
    std::cout << "walked " << title << ":";
    for (const QString& name : walked) std::cout << " [" << name.toStdString() << "]";
    std::cout << std::endl;
}

TEST(KeyboardWalk, EveryWindowsControlsComeInReadingOrderAndActWithTheFocusKept) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    // The clipboard rule is on with a folder of its own, so the processing page shows all its rows.
    PresetDocument document = application.model().document();
    ClipboardRule rule;
    rule.enabled = true;
    std::filesystem::create_directories(harness.folder / "clips");
    rule.outputPath = (harness.folder / "clips").string();
    const auto bookmark = platform::makeBookmark(harness.folder / "clips");
    rule.outputBookmark = Bytes(bookmark.begin(), bookmark.end());
    document.clipboard = rule;
    application.model().commitDocument(document);
    harness.watch(harness.folder / "watched");

    for (const WalkRow& row : walkTable()) {
        SCOPED_TRACE(row.window);
        QWidget* window = row.open(application);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(activate(*window));
        mirelo::testing::settle(100);

        // Tab meets every control once, each named, and the table's controls in their reading order.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        const std::vector<QString> walked = names(tabWalk(*window));
        for (const QString& name : walked) EXPECT_FALSE(name.trimmed().isEmpty()) << "an unnamed stop";
        std::size_t at = 0;
        for (const Stop& stop : row.stops) {
            while (at < walked.size() && walked[at] != stop.name) ++at;
            EXPECT_LT(at, walked.size()) << stop.name.toStdString() << " missing or out of order";
        }
        if (::testing::Test::HasFailure()) dump(row.window, walked);
        ASSERT_NE(tabTo(*window, row.pictured), nullptr);
        for (bool dark : {false, true}) {
            mirelo::testing::useTheme(dark);
            mirelo::testing::saveScreenshot(*window, "keyboard-" + QString(row.window).replace(' ', '-').toStdString(),
                                            dark);
        }
        mirelo::testing::useTheme(false);

        // Pressed from the last to the first, so a control that changes the window comes after the rest.
        for (auto stop = row.stops.rbegin(); stop != row.stops.rend(); ++stop) {
            if (!stop->press) continue;
            SCOPED_TRACE(stop->name.toStdString());
            QWidget* control = tabTo(*window, stop->name);
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(press(*window, control));
            // The same control, or the one rebuilt in its place, keeps the focus.
            waitFor([&] { return spokenName(QApplication::focusWidget()) == stop->name; }, 5000);
            EXPECT_EQ(spokenName(QApplication::focusWidget()), stop->name);
        }
        if (row.window == std::string("preset editor")) closeWhatOpened(application.mainWindow(), {});
    }
}

// Return in a question that would throw work away keeps it: Cancel is the default button.
TEST(KeyboardWalk, ReturnInTheClearAndStopWatchingQuestionsCancels) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    ui::MainWindow& main = application.mainWindow();
    const auto photo = harness.picture(harness.folder / "in" / "photo.png");
    ASSERT_TRUE(main.takeDrop({QUrl::fromLocalFile(QString::fromStdString(photo.string()))}));
    ASSERT_TRUE(waitFor([&] { return !application.model().jobs().empty(); }));
    harness.watch(harness.folder / "watched");

    // Presses the button named `name`, and Return in the question it opens.
    const auto answerWithReturn = [&](const QString& name) {
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (auto* candidate : main.findChildren<QAbstractButton*>())
                if (candidate->isVisible() && spokenName(candidate) == name) button = candidate;
            return button != nullptr;
        }, 5000));
        QString defaultTitle;
        QTimer::singleShot(200, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (box->defaultButton()) defaultTitle = box->defaultButton()->text();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        button->click();
        waitFor([&] { return !defaultTitle.isEmpty() && !QApplication::activeModalWidget(); }, 5000);
        EXPECT_EQ(defaultTitle, "Cancel") << name.toStdString();
    };
    answerWithReturn("Clear List");
    mirelo::testing::settle(100);
    EXPECT_EQ(application.model().jobs().size(), 1u);

    application.openMain();
    application.mainWindow().setWatchMode(true);
    answerWithReturn("Stop Watching");
    mirelo::testing::settle(100);
    EXPECT_EQ(application.model().document().watches.size(), 1u);
}

}  // namespace
}  // namespace mirelo::shell::testing
