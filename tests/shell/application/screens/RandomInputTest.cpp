// The running application's windows under input a user might give them: a settings window reopened and
// switched to another page, and seeded random clicks, keys and drops on every window.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include "ApplicationHarness.h"
#include "mirelo/shell/ShellSettingsHost.h"
#include "mirelo/ui/dropwindow/DropPanelWindow.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::shell::testing {
namespace {

using ui::settings::SettingsWindow;

// The tests work on a real Application inside an ApplicationHarness and look windows up again
// wherever input may have closed them. In the random test, RandomInput asks a callback for the
// current window at each step, sends it a click, key or drop, and lets events run before the next
// step. Meanwhile a timer closes popups and some dialogs. One seeded generator makes all the
// choices, so adding or moving a pick changes those after it. While input runs, URLs opened
// through QDesktopServices go to a sink.
QAbstractButton* buttonNamed(QWidget& window, const QString& name) {
    for (auto* button : window.findChildren<QAbstractButton*>())
        if (button->accessibleName() == name && button->isVisible()) return button;
    return nullptr;
}

TEST(SettingsWindow, ReopenedAndSwitchedToAnotherPageTellsOnlyTheLiveWindow) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    const QString processing = QString::fromStdString(application.preferences().text("processing"));
    // The model outlives each settings window. From the second cycle on, pages are switched after
    // an earlier window was freed, so a connection left behind by that window would show up here.
    for (int cycle = 0; cycle < 3; ++cycle) {
        application.openSettings(app::SettingsPage::general);
        SettingsWindow* window = SettingsWindow::existing();
        ASSERT_NE(window, nullptr);
        // The button is awaited along with the window: buttonNamed returns null while it is
        // hidden, and the click below dereferences the result.
        ASSERT_TRUE(waitFor([&] { return window->isVisible() && buttonNamed(*window, processing); }, 5000));
        QTest::mouseClick(buttonNamed(*window, processing), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return application.model().settingsPage() == app::SettingsPage::processing; }));
        mirelo::testing::settle(60);
        window->close();
        // The closed window is freed; the next one is a new window.
        ASSERT_TRUE(waitFor([] { return SettingsWindow::existing() == nullptr; }, 5000));
    }
}

// Seeded random input on one window at a time, as the window system delivers it: a window that a dialog
// blocks gets nothing, and menus and dialogs that open are closed again soon, as a user would.
class RandomInput {
public:
    // Needs at least one entry in drops, because drop() picks an index from its size.
    RandomInput(std::uint32_t seed, std::vector<QList<QUrl>> drops) : random_(seed), drops_(std::move(drops)) {
        closer_.setInterval(40);
        // The timer also fires inside the nested event loop of a menu or dialog that was opened
        // with exec. Without it, the click that opened one would not return and the run would
        // hang.
        QObject::connect(&closer_, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible()) continue;
                // Only these three kinds are dismissed, and by rejecting, so nothing is chosen or
                // confirmed. Another QDialog stays open, as it may be the window being tested.
                if (qobject_cast<QFileDialog*>(top) || qobject_cast<QMessageBox*>(top) ||
                    qobject_cast<QColorDialog*>(top))
                    static_cast<QDialog*>(top)->reject();
            }
        });
        closer_.start();
    }

    // `count` events on whatever `window` gives at each step (it may reopen a window that closed).
    void run(const std::function<QWidget*()>& window, int count) {
        // A step whose callback returns null still counts, so count is an upper limit on the
        // events sent. The target is not touched after its action, which may have closed it; the
        // next step asks again.
        for (int i = 0; i < count; ++i) {
            QWidget* target = window();
            if (!target) continue;
            if (!target->isVisible()) target->show();
            // pick(10) gives 0 to 9: five values click, four press a key and one drops. Of 250
            // steps, about 125 are clicks, 100 keys and 25 drops.
            switch (pick(10)) {
                case 0: case 1: case 2: case 3: case 4: click(*target); break;
                case 5: case 6: case 7: case 8: key(*target); break;
                default: drop(*target); break;
            }
            mirelo::testing::settle(pick(3) == 0 ? 15 : 2);
        }
    }

private:
    // The distribution includes both ends, hence below - 1. The argument must be at least 1, since
    // 0 would make an invalid range.
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

    // A visible widget of the window's own, when the window system would deliver to it.
    QWidget* anyChild(QWidget& window) {
        // The window itself comes first, so the list is never empty and pick gets at least 1.
        std::vector<QWidget*> shown{&window};
        // findChildren also returns dialogs owned by the window and their contents; comparing
        // window() leaves those out.
        for (QWidget* child : window.findChildren<QWidget*>())
            if (child->isVisible() && child->window() == &window) shown.push_back(child);
        return shown[static_cast<std::size_t>(pick(static_cast<int>(shown.size())))];
    }

    void click(QWidget& window) {
        QWidget* child = anyChild(window);
        QWindow* handle = window.windowHandle();
        // There is no handle until the native window exists, and an empty widget would call
        // pick(0).
        if (!handle || child->width() <= 0 || child->height() <= 0) return;
        // The point is inside the child, then moved to window coordinates: (10, 5) in a child at
        // (200, 50) becomes (210, 55).
        const QPoint at = child->mapTo(&window, QPoint(pick(child->width()), pick(child->height())));
        // A part scrolled out of view cannot be clicked.
        if (!window.rect().contains(at)) return;
        // The click goes to the QWindow, not the child, so Qt decides which widget gets it and
        // holds it back when a modal dialog blocks the window.
        QTest::mouseClick(handle, Qt::LeftButton, {}, at);
    }

    void key(QWidget& window) {
        static const std::vector<std::pair<int, Qt::KeyboardModifiers>> keys{
            {Qt::Key_Tab, {}},   {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Space, {}}, {Qt::Key_Return, {}},
            {Qt::Key_Escape, {}}, {Qt::Key_Up, {}}, {Qt::Key_Down, {}}, {Qt::Key_Down, Qt::AltModifier},
            {Qt::Key_Left, {}},  {Qt::Key_Right, {}}, {Qt::Key_A, {}}, {Qt::Key_1, {}}, {Qt::Key_Backspace, {}}};
        const auto& [code, modifiers] = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
        // Keys follow the focus, even into another window such as an open dialog; the given window
        // is used only when none has focus.
        QWindow* focus = QGuiApplication::focusWindow();
        QWindow* handle = focus ? focus : window.windowHandle();
        if (handle) QTest::keyClick(handle, static_cast<Qt::Key>(code), modifiers);
    }

    // Enter, move and drop on the widget that takes drops there, unless a dialog blocks the window.
    void drop(QWidget& window) {
        // sendEvent delivers straight to the widget and skips Qt's modal blocking, so that is
        // checked here.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window) return;
        QWidget* target = anyChild(window);
        while (target && !target->acceptDrops()) target = target->parentWidget();
        if (!target) return;
        // The events keep only a pointer to this data, so it has to live until the last of them is
        // sent.
        QMimeData data;
        data.setUrls(drops_[static_cast<std::size_t>(pick(static_cast<int>(drops_.size())))]);
        const QPointF at(pick(std::max(1, target->width())), pick(std::max(1, target->height())));
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // A refused enter ends the drag, so no move or drop follows.
        if (!enter.isAccepted()) return;
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::NoButton, {});
        QApplication::sendEvent(target, &dropped);
    }

    std::mt19937 random_;
    std::vector<QList<QUrl>> drops_;
    // Runs for the object's whole life, between calls to run as well.
    QTimer closer_;
};

// Takes the links and folders the windows would open, so the test starts no other program.
class UrlSink : public QObject {
    Q_OBJECT
public slots:
    // Called by name through the meta-object, so it must remain a slot that takes a QUrl.
    void open(const QUrl&) {}
};

template <typename Window>
Window* topLevel() {
    // Returns the first match even if it is hidden, so callers check visibility themselves.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<Window*>(widget)) return window;
    return nullptr;
}

// There are few assertions here: a crash or hang during the input is the main way this fails.
TEST(RandomInput, EveryWindowTakesSeededClicksKeysAndDropsWithoutHarm) {
    ApplicationHarness harness;
    Application& application = *harness.application;
    UrlSink sink;
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, &sink, "open");

    const auto picture = harness.picture(harness.folder / "in" / "dropped.png");
    harness.picture(harness.folder / "in" / "nested" / "inside.png");
    const auto note = harness.folder / "in" / "note.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is dropped.
    std::ofstream(note) << "not an image";
    const auto url = [](const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); };
    RandomInput input(20261227, {{url(picture)}, {url(harness.folder / "in" / "nested")}, {url(note)},
                                 {url(picture), url(note)}});

    const auto main = [&]() -> QWidget* {
        if (!application.mainWindow().isVisible()) application.openMain();
        return &application.mainWindow();
    };
    input.run(main, 250);
    for (app::SettingsPage page : app::allSettingsPages) {
        application.openSettings(page);
        input.run(
            [&]() -> QWidget* {
                // Input may move the window to another page; the loop's page is asked for again
                // only once the window has closed.
                if (!SettingsWindow::existing()) application.openSettings(page);
                return SettingsWindow::existing();
            },
            120);
    }
    application.model().setShowPreset(true);
    input.run(
        [&]() -> QWidget* {
            // Without a visible sheet, the step only asks for one and sends nothing; a later step
            // can then use it.
            if (auto* sheet = topLevel<ui::presets::PresetEditorSheet>(); sheet && sheet->isVisible()) return sheet;
            application.openMain();
            application.model().setShowPreset(true);
            return nullptr;
        },
        250);
    if (auto* panel = topLevel<ui::DropPanelWindow>()) {
        input.run(
            [&]() -> QWidget* {
                if (!panel->isVisible()) panel->showAt(80, 80);
                return panel;
            },
            120);
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    // Closed windows are freed while events run; without this pause the final check could find the
    // old settings window.
    mirelo::testing::settle(100);
    // URL handlers are process-wide, so they are removed before other tests run.
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
    // The application still answers after it all.
    application.openSettings(app::SettingsPage::about);
    EXPECT_NE(SettingsWindow::existing(), nullptr);
}

}  // namespace
}  // namespace mirelo::shell::testing

#include "RandomInputTest.moc"
