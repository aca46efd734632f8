// Every sheet, dialog and popup the main window and the preset editor open lies inside the screen, on
// whatever screen the test's X server has (ctest runs these again at 1366 × 768 and 1280 × 720).
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "Interaction.h"
#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "mirelo/ui/watch/WatchEditorSheet.h"
#include "mirelo/ui/watch/WatchListView.h"

namespace mirelo::ui {
namespace {

using testing::settle;
using testing::waitFor;

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// What a user sees of the window lies on the screen: its frame, whole.
::testing::AssertionResult liesInside(const QWidget* window, const char* what) {
    if (!window) return ::testing::AssertionFailure() << what << " did not open";
    if (!window->isVisible()) return ::testing::AssertionFailure() << what << " is not shown";
    const QRect frame = window->frameGeometry();
    if (screenArea().contains(frame)) return ::testing::AssertionSuccess();
    const QRect a = screenArea();
    return ::testing::AssertionFailure() << what << " at " << frame.x() << "," << frame.y() << " " << frame.width()
                                         << "x" << frame.height() << " leaves the screen " << a.width() << "x"
                                         << a.height();
}

// A main window pushed towards the screen's lower right corner, so a sheet centred over it would leave the
// screen, and a document with a preset of three outputs, a watched folder and a queued job.
struct ScreenFit : ::testing::Test {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    app::AppModel model{folder / "data", app::DesktopServices::linuxDesktop()};
    MainWindow window{model, preferences, nullptr, true};
    Preset web;

    void SetUp() override {
        preferences.setLanguage(AppLanguage::english);
        testing::useTheme(false);
        PresetDocument document = model.presetState().document();
        web.id = Uuid::random();
        web.name = "Web";
        web.outputs = makeOutputs(OutputScheme::web);
        document.presets.push_back(web);
        std::filesystem::create_directories(folder / "Photos");
        WatchRule rule;
        rule.folderPath = (folder / "Photos").string();
        rule.bookmark = platform::makeBookmark(folder / "Photos");
        document.watches = {rule};
        document.selectedID = web.id;
        model.commitDocument(document);
        const QRect area = screenArea();
        window.move(area.right() - 500, area.bottom() - 400);
        window.show();
        settle();
    }

    presets::PresetEditorSheet* openEditor() {
        model.setShowPreset(true);
        presets::PresetEditorSheet* sheet = nullptr;
        waitFor([&] {
            sheet = window.findChild<presets::PresetEditorSheet*>();
            return sheet && sheet->isVisible();
        });
        settle();
        return sheet;
    }
};

// The whole screen, so the pictures show where each window went.
void saveScreen(const std::string& name, bool dark) {
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    const std::string file = "screen-" + name + "-" + std::to_string(area.width()) + "x" +
                             std::to_string(area.height()) + (dark ? "-dark.png" : "-light.png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString((testing::screenshotFolder() / file).string()));
}

TEST_F(ScreenFit, ThePresetEditorAndEverythingItOpens) {
    presets::PresetEditorSheet* sheet = openEditor();
    ASSERT_TRUE(liesInside(sheet, "preset editor"));
    // Its footer can be reached: the buttons lie inside the screen as well.
    for (const char* name : {"closeButton", "saveButton"}) {
        auto* button = sheet->findChild<QWidget*>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(screenArea().contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << name;
    }

    // The output sets open from the bottom of the form, where the popup has the least room below.
    QScrollBar* bar = sheet->form()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    testing::click(sheet->findChild<QWidget*>("addOutputScheme"));
    QWidget* schemes = sheet->findChild<QWidget*>("outputSchemes");
    EXPECT_TRUE(liesInside(schemes, "output sets"));
    // Choosing one grows the form; the sheet stays where it can be seen.
    testing::click(schemes->findChild<QWidget*>("scheme-product"));
    settle();
    EXPECT_TRUE(liesInside(sheet, "preset editor with more outputs"));

    // The kit's buttons have no meta-objects of their own, so the info button is told apart by its type.
    QPointer<InfoPopoverButton> info;
    for (auto* widget : sheet->findChildren<QWidget*>())
        if (auto* button = dynamic_cast<InfoPopoverButton*>(widget); button && button->isVisible()) info = button;
    ASSERT_NE(info, nullptr);
    info->setShowing(true);
    settle();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(liesInside(info->popover(), "info popover"));
    info->setShowing(false);

    // A choice menu of the last output row, low on the screen, as a click opens it; it runs its own loop.
    PopupMenuControl* lastFormat = nullptr;
    for (auto* control : sheet->findChildren<PopupMenuControl*>("formatMenu"))
        if (control->isVisible()) lastFormat = control;
    ASSERT_NE(lastFormat, nullptr);
    sheet->form()->ensureWidgetVisible(lastFormat);
    settle();
    bool menuInside = false;
    QTimer::singleShot(0, sheet, [&] {
        waitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
        menuInside = liesInside(QApplication::activePopupWidget(), "format menu");
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
    QTest::mouseClick(lastFormat, Qt::LeftButton);
    settle();
    EXPECT_TRUE(menuInside);

    testing::click(sheet->findChild<QWidget*>("deletePreset"));
    EXPECT_TRUE(liesInside(sheet->deleteSheet(), "delete sheet"));
    sheet->deleteSheet()->reject();
    settle();

    testing::click(sheet->findChild<QWidget*>("closeButton"));
    ASSERT_NE(sheet->discardConfirmation(), nullptr);
    settle();
    EXPECT_TRUE(liesInside(sheet->discardConfirmation(), "discard question"));
    testing::click(sheet->discardConfirmation()->findChild<QWidget*>("discard"));
}

TEST_F(ScreenFit, PicturesOfTheEditorAndItsOutputSetsInLightAndDark) {
    for (bool dark : {false, true}) {
        testing::useTheme(dark);
        presets::PresetEditorSheet* sheet = openEditor();
        ASSERT_TRUE(liesInside(sheet, "preset editor"));
        QScrollBar* bar = sheet->form()->verticalScrollBar();
        bar->setValue(bar->maximum());
        settle();
        testing::click(sheet->findChild<QWidget*>("addOutputScheme"));
        QWidget* schemes = sheet->findChild<QWidget*>("outputSchemes");
        EXPECT_TRUE(liesInside(schemes, "output sets"));
        settle(100);
        saveScreen("preset-editor-output-sets", dark);
        schemes->close();
        settle();
        // The outputs card's info button, the last one, low in the sheet.
        InfoPopoverButton* info = nullptr;
        for (auto* widget : sheet->findChildren<QWidget*>())
            if (auto* button = dynamic_cast<InfoPopoverButton*>(widget); button && button->isVisible()) info = button;
        ASSERT_NE(info, nullptr);
        info->setShowing(true);
        settle(100);
        EXPECT_TRUE(liesInside(info->popover(), "info popover"));
        saveScreen("preset-editor-info", dark);
        info->setShowing(false);
        sheet->reject();
        settle();
        model.setShowPreset(false);
        settle();
    }
}

TEST_F(ScreenFit, TheMainWindowsQuestionsNoticesAndWatchEditor) {
    // Waits for the question or notice `find` gives to show, and says whether it lies on the screen.
    const auto shownInside = [&](const std::function<QMessageBox*()>& find, const char* name) -> QMessageBox* {
        QMessageBox* box = nullptr;
        if (!waitFor([&] {
                box = find();
                return box && box->isVisible();
            }))
            return nullptr;
        settle();
        EXPECT_TRUE(liesInside(box, name));
        return box;
    };
    model.setMessage("watch_source_unavailable");
    QMessageBox* notice = shownInside([&] { return window.findChild<QMessageBox*>(); }, "notice");
    ASSERT_NE(notice, nullptr);
    notice->accept();
    settle();

    window.setWatchMode(true);
    settle();
    window.beginAddWatch(folder / "Photos");
    ASSERT_TRUE(waitFor([&] { return window.watchEditor() && window.watchEditor()->isVisible(); }));
    settle();
    EXPECT_TRUE(liesInside(window.watchEditor(), "watch editor"));
    window.watchEditor()->reject();
    settle();

    ASSERT_FALSE(window.watchList()->rows().empty());
    static_cast<QAbstractButton*>(window.watchList()->rows().front()->findChild<QWidget*>("remove_watch"))->click();
    QMessageBox* stop = shownInside([&] { return window.watchList()->confirmation(); }, "stop watching question");
    ASSERT_NE(stop, nullptr);
    stop->reject();
    settle();

    // The clear question runs its own loop; it is looked at, and answered, from inside it.
    window.setWatchMode(false);
    settle();
    bool seen = false;
    QTimer::singleShot(0, &window, [&] {
        waitFor([&] { return QApplication::activeModalWidget() != nullptr; });
        settle();
        seen = liesInside(QApplication::activeModalWidget(), "clear question");
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    });
    window.jobList()->confirmClear();
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace mirelo::ui

namespace mirelo::ui {
namespace {

// An info button at the foot of the screen opens its popover above itself, the arrow pointing down at it.
TEST(ScreenFitPopover, AnInfoPopoverLowOnTheScreenOpensAbove) {
    for (bool dark : {false, true}) {
        testing::useTheme(dark);
        const QRect area = screenArea();
        QWidget strip;
        strip.setGeometry(area.left() + 200, area.bottom() - 60, 300, 40);
        auto* info = new InfoPopoverButton(QStringLiteral("Output"), "square.3.layers.3d",
                                           {{QStringLiteral("File names"), QStringLiteral("Variables are filled in.")},
                                            {std::nullopt, QStringLiteral("A box fits the image inside it.")}},
                                           &strip);
        info->move(20, 8);
        strip.show();
        settle();
        info->setShowing(true);
        settle(100);
        QWidget* popover = info->popover();
        ASSERT_TRUE(liesInside(popover, "info popover"));
        EXPECT_LE(popover->frameGeometry().bottom(), info->mapToGlobal(QPoint(0, 0)).y());
        saveScreen("info-popover-above", dark);
        info->setShowing(false);
    }
    testing::useTheme(false);
}

}  // namespace
}  // namespace mirelo::ui
