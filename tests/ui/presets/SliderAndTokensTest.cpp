// The quality slider's mapping and geometry, and where the suffix field's tokens land.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mirelo/ui/presets/QualitySliderScale.h"
#include "mirelo/ui/presets/SuffixTokens.h"

namespace mirelo::ui::presets {
namespace {

// Checks how slider values become qualities and steps, how the slider is laid out for a given
// width and step, and how tokens enter the suffix text. The layout is tried at both ends, in the
// middle and at a width smaller than the knob. insertToken works only from the text and range it
// is given, while SuffixCursor keeps the caret from one insertion to the next.
TEST(QualitySlider, ValueMapping) {
    EXPECT_EQ(qualityFromSliderValue(1), Quality::smallest);
    // The fraction is dropped, giving step 4; sliderStep below rounds instead, so 2.5 becomes 3.
    EXPECT_EQ(qualityFromSliderValue(4.9), Quality::detailed);
    EXPECT_EQ(qualityFromSliderValue(5), Quality::highest);
    // Values outside the steps fall back to balanced and are not clamped. They must be caught
    // before any conversion to int, which C++ leaves undefined for nan, infinity and 1e300.
    for (double odd : {0.0, 6.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_EQ(qualityFromSliderValue(odd), Quality::balanced) << odd;
    EXPECT_EQ(sliderStep(2.5), 3);
    EXPECT_EQ(sliderStep(2.49), 2);
    EXPECT_EQ(sliderStep(9), 5);
}

TEST(QualitySlider, GeometryAtTheEndsAndTheMiddle) {
    const auto first = SliderGeometry::of(300, 1);
    EXPECT_EQ(first.knobCentre, 10);
    EXPECT_EQ(first.knob.x, 0);
    EXPECT_EQ(first.filled, SliderRect{}) << "no fill at the first step";
    const auto last = SliderGeometry::of(300, 5);
    EXPECT_EQ(last.knobCentre, 290);
    // The fill runs from the first knob centre to the current one: 290 - 10 = 280.
    EXPECT_EQ(last.filled.width, 280);
    const auto middle = SliderGeometry::of(300, 3);
    // A tick's x is its left edge, so its middle lies 0.75 further right.
    EXPECT_EQ(middle.knobCentre, middle.ticks[2].x + 0.75);
    EXPECT_EQ(middle.filled.x + middle.filled.width, middle.knobCentre);
    // Everything lies between y 2 and y 24.5; ticks above the knob.
    EXPECT_EQ(middle.ticks[0].y, 2);
    EXPECT_EQ(middle.knob.y, 7.5);
    EXPECT_EQ(middle.knob.y + middle.knob.height, 24.5);
    EXPECT_EQ(SliderGeometry::of(300, 9).knobCentre, 290) << "clamped";
}

TEST(QualitySlider, NarrowWidthCollapsesTheTrack) {
    const auto narrow = SliderGeometry::of(12, 4);
    EXPECT_EQ(narrow.track.width, 0);
    // With no track left, all ticks share the knob centre: 10 - 0.75 = 9.25.
    for (const auto& tick : narrow.ticks) EXPECT_EQ(tick.x, 9.25);
    EXPECT_EQ(narrow.knobCentre, 10);
}

TEST(SuffixTokens, MenuRows) {
    const auto tokens = suffixTokens();
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[0].name, "separator");
    EXPECT_EQ(tokens[0].token, "-");
    EXPECT_EQ(tokens[1].token, "{index}");
    EXPECT_EQ(tokens[5].name, "date");
}

TEST(SuffixTokens, InsertionRules) {
    struct Case {
        QString text;
        std::optional<TextRange> range;
        QString token;
        QString expected;
        int caret;
    };
    // A range is a start and a length: {1, 2} in "abcd" replaces "bc", and the caret lands at 1 +
    // 6 = 7. A range reaching past the end replaces nothing and the token is appended. Positions
    // count UTF-16 units, so the emoji takes two and the caret after "-" is 3.
    const std::vector<Case> cases{
        {"", std::nullopt, "{index}", "{index}", 7},
        {"ab", TextRange{1, 0}, "-", "a-b", 2},
        {"abcd", TextRange{1, 2}, "{size}", "a{size}d", 7},
        {"abc", TextRange{1, 5}, "-", "abc-", 4},
        {"abc", TextRange{4, 0}, "-", "abc-", 4},
        {QString::fromUtf8("\xF0\x9F\x98\x80x"), TextRange{2, 0}, "-", QString::fromUtf8("\xF0\x9F\x98\x80-x"), 3},
    };
    for (const Case& c : cases) {
        const auto done = insertToken(c.text, c.token, c.range);
        EXPECT_EQ(done.text, c.expected) << c.text.toStdString();
        EXPECT_EQ(done.selection, (TextRange{c.caret, 0}));
    }
}

TEST(SuffixTokens, TheCursorRemembersTheCaretBetweenInsertions) {
    SuffixCursor cursor;
    QString text = cursor.insert("{index}", "");
    text = cursor.insert("-", text);
    EXPECT_EQ(text, "{index}-") << "the second token lands after the first";
    cursor.remember({0, 0});
    EXPECT_EQ(cursor.insert("{date}", text), "{date}{index}-");
    // The range {1, 1} replaces "b", whatever caret was remembered, and the new caret at 2 is
    // kept.
    EXPECT_EQ(cursor.insert("x", "ab", TextRange{1, 1}), "ax") << "a live selection wins";
    EXPECT_EQ(cursor.selection(), (TextRange{2, 0}));
}

}  // namespace
}  // namespace mirelo::ui::presets
