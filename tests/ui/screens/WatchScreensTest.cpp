// Watched folders in the main window: the empty state, a list of rules in three states and the editor, light
// and dark; and a folder added through the editor whose new file is processed once, paused, resumed, removed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/WatchLoop.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/watch/WatchActions.h"
#include "mirelo/ui/watch/WatchEditorSheet.h"
#include "mirelo/ui/watch/WatchListView.h"

namespace mirelo::ui {
namespace {

using Status = app::ImageJob::Status;
using testing::waitFor;

// Drives watched folders through the real main window, over a model kept in a temporary folder.
// The harness builds folder, preferences, model and window in that order, since each needs earlier
// ones, and destroys them in reverse. Tests change the stored document with commitDocument() or
// the passing state with the setters of watchState(), let the event loop settle, then read rows,
// editor and layout back. Rows can be rebuilt in that step, so controls are looked up again rather
// than kept. One test also starts the watch loop and feeds it a real file.
struct WatchHarness {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    app::AppModel model{folder / "data", app::DesktopServices::linuxDesktop()};
    MainWindow window{model, preferences, nullptr, true};

    explicit WatchHarness(bool dark = false) {
        preferences.setLanguage(AppLanguage::english);
        testing::useTheme(dark);
        // Chosen before the window is shown, so the watch page is what appears first.
        window.setWatchMode(true);
        window.show();
        testing::settle();
    }
    // An existing folder is no error, so asking twice for a name gives the same path.
    std::filesystem::path makeFolder(const std::string& name) {
        std::filesystem::create_directories(folder / name);
        return folder / name;
    }
    // Callers pass a folder that makeFolder() has already created, so the bookmark is made for a
    // path that exists. The rule is only built here; the caller has to commit it or hand it to the
    // editor.
    WatchRule rule(const std::filesystem::path& path) {
        WatchRule made;
        made.folderPath = path.string();
        made.bookmark = platform::makeBookmark(path);
        return made;
    }
    // Needs at least one rule, since front() of an empty list is undefined. The reference leads
    // into the current document, so call this again after a commit instead of holding on to it.
    const WatchRule& onlyRule() const { return model.presetState().document().watches.front(); }
    // Searches the first row only, by object name, and gives null when that row has no such
    // control. There must be a row.
    QWidget* rowControl(const char* name) const {
        return window.watchList()->rows().front()->findChild<QWidget*>(QString::fromLatin1(name));
    }
    QString rowStatus() const {
        return window.watchList()->rows().front()->findChild<QLabel*>(QStringLiteral("status"))->text();
    }
    // The assertion leaves only this function, so after a null control the calling test still goes
    // on. The cast is unchecked: pass nothing but buttons. A disabled button ignores click().
    void click(QWidget* control) {
        ASSERT_NE(control, nullptr);
        static_cast<QAbstractButton*>(control)->click();
        testing::settle();
    }
};

TEST(WatchScreens, EmptyStateListOfThreeAndEditor) {
    for (bool dark : {false, true}) {
        // A new harness for each appearance, so the second pass starts from an empty list again.
        WatchHarness harness(dark);
        EXPECT_EQ(harness.window.layoutShown().content, MainContent::watchEmpty);
        testing::saveScreenshot(harness.window, "main-watch-empty", dark);

        // One rule watching, one paused after a restart, one whose folder went missing.
        PresetDocument document = harness.model.presetState().document();
        Preset web;
        web.id = Uuid::random();
        web.name = "Web";
        // Relies on a new preset already having one output; with none, front() would be undefined.
        web.outputs.front().format = OutputFormat::webp;
        document.presets.push_back(web);
        WatchRule photos = harness.rule(harness.makeFolder("Photos"));
        WatchRule scans = harness.rule(harness.makeFolder("Scanned Documents from the Office Printer"));
        scans.presetID = web.id;
        WatchRule card = harness.rule(harness.makeFolder("Camera Card"));
        document.watches = {photos, scans, card};
        harness.model.commitDocument(document);
        auto& state = harness.model.watchState();
        // Photos is only ready, scans is ready but also needs resuming, and card is not ready and
        // has an error. The states are set by hand, and this test does not start the loop.
        state.setWatchReady({photos.id, scans.id});
        state.setWatchNeedsResume({scans.id});
        state.setWatchErrors({{card.id, "watch_source_unavailable"}});
        testing::settle();
        EXPECT_EQ(harness.window.layoutShown().content, MainContent::watchList);
        ASSERT_EQ(harness.window.watchList()->rows().size(), 3);
        testing::saveScreenshot(harness.window, "main-watch-list", dark);

        // The folder is given here, so the editor opens without a folder chooser.
        harness.window.beginAddWatch(harness.makeFolder("Incoming"));
        testing::settle();
        auto* editor = harness.window.watchEditor();
        ASSERT_NE(editor, nullptr);
        testing::saveScreenshot(*editor, "watch-editor", dark);
        EXPECT_EQ(editor->width(), 520);
        editor->reject();
        testing::settle();
        // Closing the sheet must also clear the rule being edited, or the state would still call
        // for an editor.
        EXPECT_FALSE(harness.model.watchState().editingWatch());

        // A stored rule moved to a preset that asks for a folder, saved without one: the card and the error.
        PresetDocument asking = harness.model.presetState().document();
        // The last preset is "Web", pushed above. Photos was not given it, so its editor opens on
        // another preset and the menu below makes the move.
        asking.presets.back().saveMode = SaveMode::ask;
        harness.model.commitDocument(asking);
        harness.model.watchState().setEditingWatch(photos);
        testing::settle();
        editor = harness.window.watchEditor();
        ASSERT_NE(editor, nullptr);
        auto* presetMenu = editor->findChild<PopupMenuControl*>(QStringLiteral("presetMenu"));
        ASSERT_NE(presetMenu, nullptr);
        // The menu is built without being popped up, so no nested event loop blocks the test.
        // Triggering the last action stands for the user's choice of "Web".
        const auto menu = presetMenu->buildMenu();
        ASSERT_EQ(menu->actions().size(), 2);
        menu->actions().back()->trigger();
        testing::settle();
        ASSERT_TRUE(editor->content().outputCard);
        harness.click(editor->findChild<QWidget*>(QStringLiteral("save")));
        // The error may arrive after the click has returned, so it is waited for. Settling once
        // might look too early.
        ASSERT_TRUE(waitFor([&] { return editor->content().errorLine.has_value(); }));
        EXPECT_EQ(editor->content().errorLine, harness.preferences.text("watch_output_unavailable"));
        testing::saveScreenshot(*editor, "watch-editor-output", dark);
        editor->reject();
        testing::settle();
    }
}

TEST(WatchWindow, AFolderAddedThroughTheEditorIsWatchedPausedResumedAndRemoved) {
    WatchHarness harness;
    const auto watched = harness.makeFolder("watched");
    ASSERT_NE(harness.window.findChild<QWidget*>(QStringLiteral("addWatch")), nullptr);
    harness.click(harness.window.findChild<QWidget*>(QStringLiteral("addWatch")));
    auto* editor = harness.window.watchEditor();
    ASSERT_NE(editor, nullptr);

    // With false, the chosen folder ends up as the rule's `folderPath`, as the check below shows.
    editor->chooseFolder(false);
    testing::settle();
    QFileDialog* chooser = editor->folderChooser();
    ASSERT_NE(chooser, nullptr);
    // Opened on the folder itself, the chooser answers with that folder.
    chooser->setDirectory(QString::fromStdString(watched.string()));
    // The file dialog reads directories on another thread, so it gets longer than a plain settle
    // before it is accepted.
    testing::settle(200);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(chooser)->accept();
    testing::settle();
    ASSERT_EQ(editor->state().value().folderPath, watched.string());
    harness.click(editor->findChild<QWidget*>(QStringLiteral("save")));
    // The sheet closes once the rule is saved, so its absence is the sign that the document can be
    // read.
    ASSERT_TRUE(waitFor([&] { return !harness.window.watchEditor(); }));
    ASSERT_EQ(harness.model.presetState().document().watches.size(), 1u);
    EXPECT_EQ(harness.window.layoutShown().content, MainContent::watchList);

    // The loop runs as it would in the application; a file appears and is taken once it has settled.
    harness.window.watchActions().loop().start();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    ASSERT_TRUE(image.save(QString::fromStdString((watched / "new.png").string()), "PNG"));
    const auto& queue = harness.model.queueState();
    // The size is tested first, so front() is not reached while the queue is still empty.
    ASSERT_TRUE(waitFor([&] {
        return queue.jobs().size() == 1 && queue.jobs().front().status == Status::completed;
    }));
    EXPECT_EQ(queue.jobs().front().watchID, harness.onlyRule().id);
    // The row may show the count later than the queue does, and may be absent while it is rebuilt,
    // hence the null test. The space after the 1 matters: a text beginning "12 " would not pass.
    ASSERT_TRUE(waitFor([&] {
        return harness.rowControl("completed") &&
               static_cast<QLabel*>(harness.rowControl("completed"))->text().startsWith(QStringLiteral("1 "));
    }));
    EXPECT_EQ(harness.rowStatus(), QString::fromStdString(harness.preferences.text("watch_active")));
    // Later passes take neither the file again nor the output written beside it.
    testing::settle(5000);
    EXPECT_EQ(queue.jobs().size(), 1u);

    harness.click(harness.rowControl("switch"));
    // The switch must reach the stored rule, not just the widget. The row is read only after that
    // and a further settle.
    ASSERT_TRUE(waitFor([&] { return !harness.onlyRule().enabled; }));
    testing::settle();
    EXPECT_EQ(harness.rowStatus(), QString::fromStdString(harness.preferences.text("queue_paused")));
    EXPECT_FALSE(static_cast<QAbstractButton*>(harness.rowControl("switch"))->isChecked());
    // The control is looked up again, since the change may have replaced the row and its switch.
    harness.click(harness.rowControl("switch"));
    ASSERT_TRUE(waitFor([&] { return harness.onlyRule().enabled; }));
    testing::settle();
    EXPECT_TRUE(static_cast<QAbstractButton*>(harness.rowControl("switch"))->isChecked());

    // This click only asks: the rule stays until the destructive button of the confirmation is
    // pressed.
    harness.click(harness.rowControl("remove_watch"));
    QMessageBox* confirmation = harness.window.watchList()->confirmation();
    ASSERT_NE(confirmation, nullptr);
    QAbstractButton* remove = nullptr;
    // Found by role, so neither the language nor the platform's button order matters.
    for (auto* button : confirmation->buttons())
        if (confirmation->buttonRole(button) == QMessageBox::DestructiveRole) remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_TRUE(waitFor([&] { return harness.model.presetState().document().watches.empty(); }));
    testing::settle();
    EXPECT_EQ(harness.window.layoutShown().content, MainContent::watchEmpty);
}

// A row that changes under the keyboard user is rebuilt with the focus on the same control, whether only that
// row is made again or the whole list is.
TEST(WatchWindow, ARebuiltRowKeepsTheFocusOnItsControl) {
    WatchHarness harness;
    harness.window.activateWindow();
    // Keyboard focus belongs to the active window, so the focus checks mean nothing until the
    // window has become active.
    ASSERT_TRUE(waitFor([&] { return harness.window.isActiveWindow(); }, 5000));
    WatchRule photos = harness.rule(harness.makeFolder("Photos"));
    PresetDocument document = harness.model.presetState().document();
    document.watches = {photos};
    harness.model.commitDocument(document);
    auto& state = harness.model.watchState();
    testing::settle();
    // Each pass ends as it began, with one rule and no error, so the controls do not affect one
    // another.
    for (const char* control : {"switch", "remove_watch", "edit_watch"}) {
        SCOPED_TRACE(control);
        // The tab reason marks this as keyboard focus, which styles may draw differently from
        // focus gained by a click.
        harness.rowControl(control)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(harness.window.focusWidget()->objectName(), QString::fromLatin1(control));
        // Only this row changes.
        state.setWatchErrors({{photos.id, "watch_source_unavailable"}});
        testing::settle();
        ASSERT_NE(harness.window.focusWidget(), nullptr);
        EXPECT_EQ(harness.window.focusWidget()->objectName(), QString::fromLatin1(control));
        EXPECT_TRUE(harness.window.watchList()->rows().front()->isAncestorOf(harness.window.focusWidget()));
        // Converted to a string because comparing two character pointers would compare addresses.
        // One control is enough for the pictures.
        if (control == std::string("remove_watch")) {
            for (bool dark : {false, true}) {
                testing::useTheme(dark);
                testing::saveScreenshot(harness.window, "watch-row-rebuilt-focus", dark);
            }
            // Back to the harness's light theme for the rest of the loop.
            testing::useTheme(false);
        }
        state.setWatchErrors({});
        // A second rule rebuilds the whole list.
        PresetDocument more = harness.model.presetState().document();
        // The control's name makes the folder new in each pass: "More switch", then "More
        // remove_watch", then "More edit_watch".
        more.watches.push_back(harness.rule(harness.makeFolder(std::string("More ") + control)));
        harness.model.commitDocument(more);
        testing::settle();
        ASSERT_NE(harness.window.focusWidget(), nullptr);
        EXPECT_EQ(harness.window.focusWidget()->objectName(), QString::fromLatin1(control));
        // Both rows now have a control of this name, so the name alone could be satisfied by the
        // wrong row.
        EXPECT_TRUE(harness.window.watchList()->rows().front()->isAncestorOf(harness.window.focusWidget()));
        // Keeps the first rule, photos, so the first row stands for the same rule in the next
        // pass.
        more.watches.resize(1);
        harness.model.commitDocument(more);
        testing::settle();
    }
}

TEST(WatchWindow, OneEditorSheetPerRuleIdentity) {
    WatchHarness harness;
    WatchRule first = harness.rule(harness.makeFolder("first"));
    WatchRule second = harness.rule(harness.makeFolder("second"));
    auto& state = harness.model.watchState();
    // Neither rule is in the document: setting the edited rule is enough to open a sheet.
    state.setEditingWatch(first);
    testing::settle();
    // A QPointer turns null when its widget is destroyed. A plain pointer would dangle and could
    // not be tested below.
    QPointer<watch::WatchEditorSheet> shown = harness.window.watchEditor();
    ASSERT_TRUE(shown);

    // The same rule with other values keeps the sheet and its draft.
    WatchRule changed = first;
    changed.recursive = true;
    state.setEditingWatch(changed);
    testing::settle();
    EXPECT_EQ(harness.window.watchEditor(), shown.data());
    // The draft still has the value the sheet opened with; the new true is not taken over.
    EXPECT_FALSE(shown->state().value().recursive);

    // Another rule replaces it, and the sheet that goes does not clear the new rule.
    state.setEditingWatch(second);
    testing::settle();
    ASSERT_NE(harness.window.watchEditor(), nullptr);
    EXPECT_EQ(harness.window.watchEditor()->ruleID(), second.id);
    // The old sheet must be destroyed by now, not merely hidden.
    EXPECT_FALSE(shown);
    EXPECT_EQ(state.editingWatch()->id, second.id);

    state.setEditingWatch(std::nullopt);
    testing::settle();
    EXPECT_EQ(harness.window.watchEditor(), nullptr);
}

}  // namespace
}  // namespace mirelo::ui
