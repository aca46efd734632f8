// The outputs list: adding, removing, schemes, the size menu and number fields, naming and the preview scroll.
#include <gtest/gtest.h>

#include <cmath>

#include "FakePresetStore.h"
#include "mirelo/ui/presets/PresetEditorState.h"

namespace mirelo::ui::presets {
namespace {

// Drives one PresetEditorState through its output commands and compares what the draft stores with
// what the fields show. SetUp loads the state with no preset asked for, which gives a draft
// holding a single output. The commands name an output by its position, and at() looks that
// position up afresh without a bounds check, so after a removal the same position can mean another
// output. Nothing is saved here; the effects are read from the draft.
struct Outputs : ::testing::Test {
    FakePresetStore store;
    PresetEditorState state{"Default", "Preset"};
    void SetUp() override { state.load(store, std::nullopt); }
    OutputSpec& at(std::size_t i) { return state.draft().outputs[i]; }
};

TEST_F(Outputs, AddRemoveAndTheLastOutputStays) {
    state.addOutput();
    ASSERT_EQ(state.draft().outputs.size(), 2u);
    EXPECT_EQ(at(1).resize, (ResizeSpec{ResizeMode::original, 100, 1000, 500}));
    EXPECT_NE(at(0).id, at(1).id);
    // Copied before the removal, because this output then moves down to position 0 and only its id
    // still tells which one it is.
    const Uuid second = at(1).id;
    state.removeOutput(0);
    ASSERT_EQ(state.draft().outputs.size(), 1u);
    EXPECT_EQ(at(0).id, second);
    state.removeOutput(0);
    state.removeOutput(7);
    EXPECT_EQ(state.draft().outputs.size(), 1u);
}

TEST_F(Outputs, SchemesAppendAndClearTheMessage) {
    state.setValidation("invalid_dimension");
    const Uuid first = at(0).id;
    state.applyScheme(OutputScheme::web);
    // The one output that was there plus four from the scheme; the old one keeps position 0, so
    // the scheme's names start at 1.
    ASSERT_EQ(state.draft().outputs.size(), 5u);
    EXPECT_EQ(at(0).id, first);
    EXPECT_EQ(at(1).name, "Web Large");
    EXPECT_FALSE(state.validation());
}

TEST_F(Outputs, SizeMenuChoices) {
    state.setResize(0, ResizeMode::width, 800);
    state.chooseResizeMode(0, ResizeMode::height);
    // Another mode brings its own starting value: the 800 typed for the width is not carried over
    // to the height.
    EXPECT_EQ(at(0).resize, (ResizeSpec{ResizeMode::height, 1000, 1000, 500}));
    state.chooseResizeMode(0, ResizeMode::scale);
    EXPECT_EQ(at(0).resize.value, 100);
    state.setResize(0, ResizeMode::dimensions, 1000);
    state.setBoxText(0, true, "640");
    state.chooseResizeMode(0, ResizeMode::dimensions);
    EXPECT_EQ(at(0).resize, (ResizeSpec{ResizeMode::dimensions, 1000, 1000, 500})) << "the same mode resets the box";
    EXPECT_EQ(state.boxText(0, true), "1000");
}

TEST_F(Outputs, ValueFieldKeepsTheTypedTextAndStoresTheRule) {
    struct Case {
        ResizeMode mode;
        std::string typed;
        double stored;
    };
    // Pixel modes take whole numbers without spaces, so "12.5" and " 800" store 0, as does 150000.
    // Scale also takes fractions, but a negative number, or 1e400, which no double can hold,
    // stores 0.
    const std::vector<Case> cases{
        {ResizeMode::width, "12.5", 0},      {ResizeMode::width, "150000", 0},  {ResizeMode::width, " 800", 0},
        {ResizeMode::width, "800 ", 0},      {ResizeMode::width, "1600", 1600}, {ResizeMode::height, "abc", 0},
        {ResizeMode::scale, "150.5", 150.5}, {ResizeMode::scale, "-3", 0},      {ResizeMode::scale, "1e400", 0},
    };
    for (const Case& c : cases) {
        // Back to 100 before each case, so a stored 0 can only come from the text typed in this
        // round.
        state.setResize(0, c.mode, 100);
        EXPECT_EQ(state.valueText(0), "100");
        state.setValueText(0, c.typed);
        EXPECT_EQ(at(0).resize.value, c.stored) << c.typed;
        EXPECT_EQ(state.valueText(0), c.typed);
    }
    state.setResize(0, ResizeMode::scale, 12.5);
    EXPECT_EQ(state.valueText(0), "12.5");
}

TEST_F(Outputs, BoxFields) {
    struct Case {
        std::string typed;
        std::optional<std::int64_t> stored;
    };
    // Unlike the value field, the box trims spaces. An empty field stores no value at all, while
    // unreadable text and a number too large for 64 bits store 0; -5 is kept as typed.
    const std::vector<Case> cases{{" 800 ", 800}, {"", std::nullopt},         {"abc", 0}, {"5.0", 0}, {"-5", -5},
                                  {"+7", 7},      {"99999999999999999999", 0}};
    state.setResize(0, ResizeMode::dimensions, 1000);
    for (const Case& c : cases) {
        state.setBoxText(0, false, c.typed);
        EXPECT_EQ(at(0).resize.height, c.stored) << c.typed;
        EXPECT_EQ(state.boxText(0, false), c.typed);
    }
    EXPECT_EQ(at(0).resize.width, 1000);
}

TEST_F(Outputs, NamingModesFillTheCustomNameAndRevealThePreviewOnce) {
    state.setNamingMode(0, FilenameMode::custom);
    EXPECT_EQ(at(0).customName, "mirelo");
    EXPECT_FALSE(state.previewToReveal()) << "custom names are fixed";
    state.setCustomName(0, "shot");
    state.setNamingMode(0, FilenameMode::customVariables);
    EXPECT_EQ(at(0).customName, "shot");
    // Taking hands over the output's id and clears it, so the preview is revealed once.
    EXPECT_EQ(state.takePreviewToReveal(), at(0).id);
    EXPECT_FALSE(state.previewToReveal());

    state.setNamingMode(0, FilenameMode::original);
    state.setSuffix(0, "-web");
    EXPECT_TRUE(at(0).suffixUsesVariables);
    EXPECT_FALSE(state.previewToReveal()) << "a suffix without a token is fixed";
    state.setSuffix(0, "-{width}");
    EXPECT_EQ(state.takePreviewToReveal(), at(0).id);
    state.setSuffix(0, "-{width}-{index}");
    EXPECT_FALSE(state.previewToReveal()) << "only the turn to variable naming scrolls";
}

TEST_F(Outputs, ActionsOnAPositionThatIsGoneDoNothing) {
    // A full copy, since the list has one output and position 3 must change nothing anywhere in
    // the preset.
    const Preset before = state.draft();
    state.setFormat(3, OutputFormat::webp);
    state.setResize(3, ResizeMode::width, 10);
    state.setSuffix(3, "x");
    state.setValueText(3, "5");
    state.setBoxText(3, true, "5");
    state.setNamingMode(3, FilenameMode::custom);
    EXPECT_EQ(state.draft(), before);
}

}  // namespace
}  // namespace mirelo::ui::presets
