// The watch editor without a window: its texts per draft, the folder switch rule, and saving through the model.
#include "mirelo/ui/watch/WatchEditorState.h"

#include <gtest/gtest.h>

#include "FakeWatchActions.h"
#include "TempDir.h"
#include "WatchFixtures.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::ui::watch {
namespace {

// An English preferences store, and the real rule operations over a fake model.
struct EditorFixture {
    // The order of these members matters. The paths need the folder, the loop is built from the
    // host, tasks, timer and clock, and the operations are built from the loop. Reversed
    // destruction then removes each one before the things it was built from.
    mirelo::testing::TempDir temp;
    app::AppPreferences preferences{platform::UserDefaults(temp / "defaults.json")};
    mirelo::testing::ManualTasks tasks;
    mirelo::testing::FakeTimer timer;
    mirelo::testing::FakeClock clock;
    mirelo::testing::FakeWatchHost host{temp / "data"};
    app::WatchLoop loop{host, tasks, timer, clock.function()};
    app::WatchRuleOperations operations{host, loop, tasks, clock.function()};
    testing::FakeWatchActions actions;

    EditorFixture() {
        preferences.setLanguage(AppLanguage::english);
        std::filesystem::create_directories(temp / "data");
        // Saves reach the real operations by default. A test that needs to hold a save half done
        // sets this back to null.
        actions.operations = &operations;
    }
    std::string text(const char* key) const { return preferences.text(key); }
    std::filesystem::path folder(const char* name) {
        std::filesystem::create_directories(temp / name);
        return temp / name;
    }
    // The reference points into the preset vector, and the next call may reallocate it. Copy the
    // id at once, as the tests do, instead of keeping the reference.
    Preset& addPreset(SaveMode mode) {
        Preset preset;
        preset.id = Uuid::random();
        preset.name = "Mode";
        preset.saveMode = mode;
        // The folder is created before it is bookmarked, because a bookmark cannot be made for a
        // missing one.
        if (mode == SaveMode::fixed) preset.folderBookmark = platform::makeBookmark(folder("fixed"));
        host.doc.presets.push_back(preset);
        return host.doc.presets.back();
    }
    // The content is built from the document and the draft at the time of the call, so tests ask
    // for it again after each change.
    WatchEditorContent content(const WatchEditorState& state) const {
        return state.content(host.doc, preferences);
    }
};

TEST(WatchEditor, ANewRuleWithoutAFolderIsRefusedAsAnUnavailableWatchedFolder) {
    EditorFixture editor;
    auto state = std::make_shared<WatchEditorState>(WatchRule{});
    const WatchEditorContent shown = editor.content(*state);
    EXPECT_EQ(shown.title, editor.text("add_watch"));
    EXPECT_EQ(shown.folderText, editor.text("choose_folder_required"));
    EXPECT_EQ(shown.saveTitle, editor.text("start_watch"));
    EXPECT_TRUE(shown.processExistingEnabled);

    bool closed = false;
    // True means only that the save has started. The outcome arrives when the queued tasks are
    // drained, and a failure then sets the error, ends the saving state and leaves the close
    // callback uncalled.
    ASSERT_TRUE(state->save(editor.actions, [&] { closed = true; }, {}, state));
    editor.tasks.drain();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(state->saving());
    // What the rule operations report for a missing folder, not the bookmark layer's own key.
    EXPECT_EQ(state->error(), std::optional<std::string>("watch_source_unavailable"));
    EXPECT_EQ(editor.content(*state).errorLine, editor.text("watch_source_unavailable"));
    EXPECT_TRUE(editor.host.doc.watches.empty());
}

TEST(WatchEditor, AStoredRuleTakesExistingFilesOnlyFromAnotherFolder) {
    EditorFixture editor;
    WatchRule stored;
    stored.folderPath = editor.folder("photos").string();
    stored.bookmark = platform::makeBookmark(editor.folder("photos"));
    stored.includeExisting = true;
    // The rule is put into the document before the state is made. The constructor takes new and
    // stored rules alike, so this sets up the edit case.
    editor.host.doc.watches.push_back(stored);

    WatchEditorState state(stored);
    WatchEditorContent shown = editor.content(state);
    EXPECT_EQ(shown.title, editor.text("edit_watch"));
    EXPECT_EQ(shown.saveTitle, editor.text("save_watch"));
    EXPECT_EQ(shown.folderText, stored.folderPath);
    EXPECT_FALSE(shown.processExistingEnabled);
    // The disabled switch keeps the rule's value.
    EXPECT_TRUE(state.value().includeExisting);

    // The second argument picks the folder: false for the watched one, true for the output one.
    // The switch compares with the stored folder, not with whether anything was ever changed:
    // photos disables it, scans enables it, and photos disables it again.
    state.folderChosen(editor.folder("scans"), false);
    EXPECT_TRUE(editor.content(state).processExistingEnabled);
    EXPECT_EQ(state.value().folderPath, (editor.temp / "scans").string());
    state.folderChosen(editor.folder("photos"), false);
    EXPECT_FALSE(editor.content(state).processExistingEnabled);
}

TEST(WatchEditor, ThePresetDecidesTheNoteAndTheOutputCard) {
    EditorFixture editor;
    const Uuid fixed = editor.addPreset(SaveMode::fixed).id;
    const Uuid asking = editor.addPreset(SaveMode::ask).id;
    WatchEditorState state(WatchRule{});

    WatchEditorContent shown = editor.content(state);
    EXPECT_FALSE(shown.fixedNote);
    EXPECT_FALSE(shown.outputCard);
    // The default document brings one preset and two were added. A new rule starts on the built-in
    // one, which is listed first.
    ASSERT_EQ(shown.presets.size(), 3u);
    EXPECT_TRUE(shown.presets[0].selected);
    EXPECT_EQ(shown.presetTitle, shown.presets[0].title);
    EXPECT_EQ(shown.presetTitle, editor.text("default_preset") + " \u00B7 " +
                                     editor.preferences.summary(editor.host.doc.presets.front()));

    // The fixed mode shows a note and no output card, while the asking mode below shows the card,
    // because only there must the rule supply its own output folder.
    state.choosePreset(fixed);
    shown = editor.content(state);
    EXPECT_TRUE(shown.fixedNote);
    EXPECT_FALSE(shown.outputCard);

    state.choosePreset(asking);
    shown = editor.content(state);
    EXPECT_TRUE(shown.outputCard);
    // Until an output folder is chosen, the card is marked empty and its text is the prompt
    // instead of a path.
    EXPECT_TRUE(shown.outputEmpty);
    EXPECT_EQ(shown.outputText, editor.text("watch_output_required"));
    state.folderChosen(editor.folder("out"), true);
    EXPECT_EQ(editor.content(state).outputText, (editor.temp / "out").string());

    // Another preset keeps the output folder in the draft.
    state.choosePreset(Preset::baseID);
    EXPECT_FALSE(editor.content(state).outputCard);
    EXPECT_EQ(state.value().outputPath, (editor.temp / "out").string());
    EXPECT_TRUE(state.value().outputBookmark);

    // A preset deleted after the draft was taken: a dash, no mark, neither note nor card.
    state.choosePreset(Uuid::random());
    shown = editor.content(state);
    EXPECT_EQ(shown.presetTitle, "\u2014");
    for (const auto& option : shown.presets) EXPECT_FALSE(option.selected);
    EXPECT_FALSE(shown.fixedNote);
    EXPECT_FALSE(shown.outputCard);
}

TEST(WatchEditor, FailuresStayUntilTheNextOneAndASaveRunsOnce) {
    EditorFixture editor;
    // Without the operations, the callbacks wait in pendingSaves, which lets the test look at the
    // state between the start and the end of a save.
    editor.actions.operations = nullptr;
    auto state = std::make_shared<WatchEditorState>(WatchRule{});

    // A folder that cannot be bookmarked leaves the draft as it was.
    state->folderChosen(editor.temp / "missing", false);
    ASSERT_TRUE(state->error());
    // The failed bookmark is reported before anything is written to the draft, so the path is
    // still empty.
    EXPECT_TRUE(state->value().folderPath.empty());

    int closed = 0;
    ASSERT_TRUE(state->save(editor.actions, [&] { ++closed; }, {}, state));
    EXPECT_TRUE(state->saving());
    // While the first save is pending, a second one returns false and never reaches the actions,
    // which is why only one callback is queued.
    EXPECT_FALSE(state->save(editor.actions, [&] { ++closed; }, {}, state));
    ASSERT_EQ(editor.actions.pendingSaves.size(), 1u);
    // A string passed to the callback means failure and names the error key; an empty optional
    // means success.
    editor.actions.pendingSaves[0](std::string("watch_duplicate"));
    EXPECT_EQ(state->error(), std::optional<std::string>("watch_duplicate"));
    EXPECT_FALSE(state->saving());

    // A good folder choice does not clear the last failure.
    state->folderChosen(editor.folder("photos"), false);
    EXPECT_EQ(state->error(), std::optional<std::string>("watch_duplicate"));

    ASSERT_TRUE(state->save(editor.actions, [&] {
        ++closed;
        // The state is still saving while the close callback runs, and the flag drops only
        // afterwards. That keeps another save from starting in between.
        EXPECT_TRUE(state->saving());
    }, {}, state));
    // The index is 1 because the first callback stays in the vector after it has run.
    editor.actions.pendingSaves[1](std::nullopt);
    // One close in total shows that neither the refused save nor the failed one ran its callback.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(state->saving());
}

TEST(WatchEditor, ASheetClosedDuringItsSaveStillStoresTheRule) {
    EditorFixture editor;
    WatchRule draft;
    draft.folderPath = editor.folder("photos").string();
    draft.bookmark = platform::makeBookmark(editor.folder("photos"));
    auto state = std::make_shared<WatchEditorState>(draft);
    bool closed = false;
    ASSERT_TRUE(state->save(editor.actions, [&] { closed = true; }, {}, state));
    // This drops the test's only owning pointer. The pending save does not keep the state alive,
    // so the close callback is not called, but the draft was already handed to the operations and
    // is stored when the tasks are drained.
    state.reset();
    editor.tasks.drain();
    EXPECT_FALSE(closed);
    ASSERT_EQ(editor.host.doc.watches.size(), 1u);
    EXPECT_EQ(editor.host.doc.watches[0], draft);
}

TEST(WatchEditor, CancellingLeavesTheStoredRuleAsItWas) {
    EditorFixture editor;
    WatchRule stored;
    stored.folderPath = editor.folder("photos").string();
    stored.bookmark = platform::makeBookmark(editor.folder("photos"));
    editor.host.doc.watches.push_back(stored);
    {
        // The state edits its own copy of the rule. Leaving the scope without a save discards that
        // copy, and the empty call list shows that destroying it asks for nothing.
        WatchEditorState state(stored);
        state.folderChosen(editor.folder("elsewhere"), false);
        state.setRecursive(true);
    }
    EXPECT_EQ(editor.host.doc.watches[0], stored);
    EXPECT_TRUE(editor.actions.calls.empty());
}

TEST(WatchEditorSheet, OneSheetPerRuleIdentity) {
    WatchRule first;
    WatchRule second;
    // The copy keeps the id, so a changed rule still counts as the same one and its sheet stays
    // open. The second rule has another id and replaces the sheet.
    WatchRule changedFirst = first;
    changedFirst.recursive = true;
    EXPECT_EQ(editorSheetChange(std::nullopt, std::nullopt), EditorSheetChange::keep);
    EXPECT_EQ(editorSheetChange(std::nullopt, first), EditorSheetChange::open);
    EXPECT_EQ(editorSheetChange(first.id, changedFirst), EditorSheetChange::keep);
    EXPECT_EQ(editorSheetChange(first.id, second), EditorSheetChange::replace);
    EXPECT_EQ(editorSheetChange(first.id, std::nullopt), EditorSheetChange::close);
}

}  // namespace
}  // namespace mirelo::ui::watch
