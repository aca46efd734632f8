// The editor's drafts and list commands: switching keeps edits, changes are told, save checks then commits once.
#include <gtest/gtest.h>

#include "FakePresetStore.h"
#include "TempDir.h"
#include "mirelo/ui/presets/PresetEditorState.h"

namespace mirelo::ui::presets {
namespace {

// Takes a PresetEditorState through switching, renaming, adding, deleting and saving presets
// against a fake store. Each test starts with the base preset, A and B in the store and A
// selected. load turns the stored presets into drafts, and edits stay in those drafts until save
// or deleteCurrentPreset is handed the store. The tests therefore look at both sides: the draft,
// name field and messages in the state, and what arrived in store.saves or store.doc.
struct Editor : ::testing::Test {
    FakePresetStore store;
    PresetEditorState state{"Default", "Preset"};
    Preset a = namedPreset("A");
    Preset b = namedPreset("B");

    void SetUp() override {
        // This order fixes the positions used later: in a saved list, 0 is the base preset, 1 is A
        // and 2 is B.
        store.doc.presets = {Preset(), a, b};
        // A is selected rather than the base, so falling back to the selected preset can be told
        // apart from falling back to the first one.
        store.doc.selectedID = a.id;
        state.load(store, std::nullopt);
    }
};

TEST_F(Editor, StartsOnTheAskedPresetWhenStoredElseOnTheSelected) {
    EXPECT_EQ(state.draft().id, a.id);
    state.load(store, b.id);
    EXPECT_EQ(state.draft().id, b.id);
    // An id the store does not hold leads back to the selected preset A, not to B, which was open
    // just before.
    state.load(store, Uuid::random());
    EXPECT_EQ(state.draft().id, a.id);
    EXPECT_EQ(state.order(), (std::vector<Uuid>{Preset::baseID, a.id, b.id}));
}

TEST_F(Editor, SwitchingKeepsEditsPerPresetAndDropsAPendingRename) {
    EXPECT_FALSE(state.hasChanges());
    // Written straight into the draft without a command, so hasChanges has to notice it with no
    // call announcing the edit.
    state.draft().quality = Quality::highest;
    EXPECT_TRUE(state.hasChanges());
    state.switchDraft(b.id);
    EXPECT_EQ(state.draft().id, b.id);
    EXPECT_TRUE(state.hasChanges()) << "A's edit still counts after switching away";
    state.beginRename();
    state.setNameInput("Other");
    state.switchDraft(a.id);
    EXPECT_EQ(state.draft().quality, Quality::highest);
    EXPECT_FALSE(state.editingName());
    // The rename was begun on B but never confirmed, so switching away discards the text "Other"
    // and leaves the stored name.
    EXPECT_EQ(state.shownPreset(b.id)->name, "B");
    state.switchDraft(Uuid::random());  // unknown: nothing happens
    EXPECT_EQ(state.draft().id, a.id);
}

TEST_F(Editor, AnOpenNameFieldWithOtherTextCountsAsAChange) {
    state.beginRename();
    // Opening the field alone is no change; its text still equals the name.
    EXPECT_FALSE(state.hasChanges());
    state.setNameInput("A2");
    EXPECT_TRUE(state.hasChanges());
}

TEST_F(Editor, SaveHandsOverEveryPresetInStripOrderOnce) {
    state.draft().quality = Quality::smallest;
    ASSERT_TRUE(state.save(store));
    ASSERT_EQ(store.saves.size(), 1u);
    ASSERT_EQ(store.saves[0].size(), 3u);
    EXPECT_EQ(store.saves[0][1].quality, Quality::smallest);
    EXPECT_EQ(store.saves[0][2].id, b.id);
}

TEST_F(Editor, AFailingPresetIsShownAndNothingIsSaved) {
    state.switchDraft(b.id);
    state.setResize(0, ResizeMode::width, 0);  // invalid_dimension
    // Moves away from the faulty preset, so the save has to check drafts that are not on show and
    // then bring B back with its message.
    state.switchDraft(a.id);
    EXPECT_FALSE(state.save(store));
    EXPECT_TRUE(store.saves.empty());
    EXPECT_EQ(state.draft().id, b.id);
    EXPECT_EQ(state.validation(), "invalid_dimension");
    EXPECT_TRUE(state.hasChanges());
}

TEST_F(Editor, TheStoresRefusalStaysOnTheSheet) {
    // The store throws while saving; save must catch this, return false and turn the error's code
    // into the message.
    store.failSave = [] { throw ProcessingError::invalidPreset("preset_load_error"); };
    EXPECT_FALSE(state.save(store));
    EXPECT_EQ(state.validation(), "preset_load_error");
}

// Every field typed here reaches output paths: the save refuses what could name another place.
TEST_F(Editor, NamesThatCouldEscapeTheFolderAreRefused) {
    struct Case {
        std::function<void(Preset&)> edit;
        std::string code;
    };
    // The length is given because a plain literal would end at the zero byte and leave just "a".
    const std::string nul("a\0b", 3);
    // Each edit spoils one field of a fresh draft. The spaces in " . " do not hide the dot, and
    // the custom name rows also switch the mode so that the name is in use. The last row asks for
    // a fixed folder without choosing one.
    const std::vector<Case> cases{
        {[](Preset& p) { p.subfolderName = "a/b"; }, "invalid_subfolder"},
        {[&](Preset& p) { p.subfolderName = nul; }, "invalid_subfolder"},
        {[](Preset& p) { p.subfolderName = " . "; }, "invalid_subfolder"},
        {[](Preset& p) { p.subfolderName = ".."; }, "invalid_subfolder"},
        {[](Preset& p) { p.outputs[0].suffix = "-a/b"; }, "invalid_suffix"},
        {[&](Preset& p) { p.outputs[0].suffix = nul; }, "invalid_suffix"},
        {[](Preset& p) { p.outputs[0].suffix = "."; }, "invalid_suffix"},
        {[](Preset& p) { p.outputs[0].suffix = ".."; }, "invalid_suffix"},
        {[](Preset& p) { p.outputs[0].filenameMode = FilenameMode::custom, p.outputs[0].customName = "x/y"; },
         "invalid_custom_name"},
        {[&](Preset& p) { p.outputs[0].filenameMode = FilenameMode::custom, p.outputs[0].customName = nul; },
         "invalid_custom_name"},
        {[](Preset& p) { p.outputs[0].filenameMode = FilenameMode::custom, p.outputs[0].customName = "."; },
         "invalid_custom_name"},
        {[](Preset& p) { p.outputs[0].filenameMode = FilenameMode::customVariables, p.outputs[0].customName = ".."; },
         "invalid_custom_name"},
        {[](Preset& p) { p.saveMode = SaveMode::fixed; }, "choose_folder_required"},
    };
    for (const Case& c : cases) {
        // Loading again drops the previous case's edit; otherwise that fault would still be in the
        // draft and its code could be reported in place of this one.
        state.load(store, a.id);
        c.edit(state.draft());
        EXPECT_FALSE(state.save(store)) << c.code;
        EXPECT_EQ(state.validation(), c.code);
    }
    EXPECT_TRUE(store.saves.empty());
}

TEST_F(Editor, SaveConfirmsAnOpenNameFirstAndStopsOnARefusal) {
    state.beginRename();
    // Names are compared without regard to case, so "b" collides with B and the save stops before
    // it reaches the store.
    state.setNameInput("b");
    EXPECT_FALSE(state.save(store));
    EXPECT_EQ(state.nameError(), "duplicate_name");
    EXPECT_TRUE(store.saves.empty());
    // The refused name left the field open, so the new text can be typed at once; its outer spaces
    // are trimmed on confirming.
    state.setNameInput("  Photos ");
    EXPECT_TRUE(state.save(store));
    EXPECT_EQ(store.saves[0][1].name, "Photos");
}

TEST_F(Editor, AddedPresetsTakeTheFirstFreeNumberExactly) {
    store.doc.presets = {Preset(), namedPreset("Preset 2"), namedPreset("preset 3")};
    // The selected id still names A, which is no longer in the list, so this load also has to find
    // another preset to start on.
    state.load(store, std::nullopt);
    state.addPreset();
    // "Preset 2" is taken and "preset 3" differs in case, which gives 3; the next one added gets
    // 4. Number 1 is not offered, though no preset has it.
    EXPECT_EQ(state.draft().name, "Preset 3") << "another case does not block a number";
    EXPECT_TRUE(state.editingName());
    EXPECT_EQ(state.nameInput(), "Preset 3");
    // Cancelling only closes the name field; the added preset stays under its generated name.
    state.cancelRename();
    EXPECT_EQ(state.draft().name, "Preset 3");
    state.addPreset();
    EXPECT_EQ(state.draft().name, "Preset 4");
    EXPECT_EQ(state.order().size(), 5u);
    EXPECT_TRUE(state.hasChanges());
    state.switchDraft(Preset::baseID);
    EXPECT_TRUE(state.hasChanges()) << "an unsaved added preset still counts";
}

TEST_F(Editor, NameRules) {
    struct Case {
        std::string typed;
        std::optional<std::string> error;
    };
    // A preset may keep its own name, so "A" is no duplicate of itself. "DEFAULT" collides with
    // the base preset's name despite the case.
    const std::vector<Case> cases{
        {"   ", "name_required"}, {"b", "duplicate_name"},  {"DEFAULT", "duplicate_name"},
        {"A", std::nullopt},      {" Trip ", std::nullopt},
    };
    for (const Case& c : cases) {
        state.load(store, a.id);
        state.beginRename();
        state.setNameInput(c.typed);
        EXPECT_EQ(state.confirmName(), !c.error) << c.typed;
        EXPECT_EQ(state.nameError(), c.error) << c.typed;
    }
    EXPECT_EQ(state.draft().name, "Trip");
    // Typing is cut at ten characters; a longer stored name is shown whole and refused unchanged.
    state.setNameInput("abcdefghijklmn");
    EXPECT_EQ(state.nameInput(), "abcdefghij");
    // Eleven characters of three bytes each: the cut counts characters, not bytes, and keeps ten
    // of them.
    state.setNameInput(
        "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x8D"
        "\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93\xE3\x81\x95");
    EXPECT_EQ(characterCount(state.nameInput()), 10u);
    // Set on the draft directly, because setNameInput would cut these eleven characters to ten and
    // the too-long case could not arise.
    state.draft().name = "elevenchars";
    state.beginRename();
    EXPECT_EQ(state.nameInput(), "elevenchars");
    EXPECT_FALSE(state.confirmName());
    EXPECT_EQ(state.nameError(), "preset_name_too_long");
}

TEST_F(Editor, TheBasePresetCannotBeRenamedOrDeleted) {
    state.switchDraft(Preset::baseID);
    state.beginRename();
    EXPECT_FALSE(state.editingName());
    // With no name field open there is nothing to confirm, so this returns false.
    EXPECT_FALSE(state.confirmName());
    state.prepareDelete();
    EXPECT_FALSE(state.deleteCurrentPreset(store));
    EXPECT_EQ(state.validation(), "base_cannot_delete");
    EXPECT_EQ(store.doc.presets.size(), 3u);
}

TEST_F(Editor, DeletingCommitsAtOnceAndKeepsOtherDrafts) {
    state.switchDraft(b.id);
    // Left unsaved on B, to show that deleting A neither loses the edits of other drafts nor needs
    // a save first.
    state.draft().overwrite = true;
    state.switchDraft(a.id);
    const auto choices = state.replacementChoices(store);
    // The preset about to be deleted is not offered as its own replacement, which leaves the base
    // and B.
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].id, Preset::baseID);
    state.prepareDelete();
    state.setReplacement(b.id);
    ASSERT_TRUE(state.deleteCurrentPreset(store));
    EXPECT_EQ(store.doc.presets.size(), 2u);
    // A was the selected preset, so the replacement takes over that role in the store as well as
    // on the sheet.
    EXPECT_EQ(store.doc.selectedID, b.id);
    EXPECT_EQ(state.draft().id, b.id);
    EXPECT_TRUE(state.draft().overwrite) << "the unsaved edit of the replacement stays";
    EXPECT_EQ(state.order(), (std::vector<Uuid>{Preset::baseID, b.id}));
}

TEST_F(Editor, DeletingAnUnsavedPresetLeavesTheDocument) {
    state.addPreset();
    state.prepareDelete();
    // The added preset lives only in the drafts, so the store keeps its three. No replacement was
    // set, and the base preset is shown.
    ASSERT_TRUE(state.deleteCurrentPreset(store));
    EXPECT_EQ(store.doc.presets.size(), 3u);
    EXPECT_EQ(state.draft().id, Preset::baseID);
    EXPECT_FALSE(state.hasChanges());
}

}  // namespace
}  // namespace mirelo::ui::presets

namespace mirelo::ui::presets {
namespace {

TEST_F(Editor, TheChosenFolderGoesToThePresetTheChooserWasOpenedFor) {
    mirelo::testing::TempDir folder;
    // Copied before the switch, since draft() then refers to B and the chooser's answer must still
    // find A.
    const Uuid openedFor = state.draft().id;
    state.switchDraft(b.id);  // the user moves on while the chooser is open
    state.chooseFolder(openedFor, folder.path());
    EXPECT_TRUE(state.draft().folderPath.empty());
    state.switchDraft(openedFor);
    EXPECT_EQ(state.draft().folderPath, folder.path().string());
    EXPECT_TRUE(state.draft().folderBookmark);
    // A folder that cannot be bookmarked keeps the earlier one and says why.
    state.chooseFolder(openedFor, folder / "missing");
    EXPECT_EQ(state.draft().folderPath, folder.path().string());
    EXPECT_TRUE(state.validation());
}

}  // namespace
}  // namespace mirelo::ui::presets
