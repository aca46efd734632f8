// The kit's decisions that need no display: menu plans, segment bindings, appearance and the theme's colours.
#include <gtest/gtest.h>

#include "mirelo/ui/kit/DesktopAppearance.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/Segments.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {
namespace {

// Checks the kit's choices on plain values, with palettes and colours built by hand and no widget
// shown. Menus and segments are tested by choosing an index and looking at what ran or what was
// stored. Appearance is tested by setting sources against each other to see which one wins. The
// theme is then checked for its colours and for telling dark from light by a palette's window
// colour. The tests share no state.
TEST(PopupMenuPlan, TagsRunAcrossGroupsAndSkipSeparators) {
    std::vector<int> ran;
    auto option = [&](const char* title, bool selected, int id) {
        // The id is captured by value because the action runs after this lambda has returned. The
        // list is captured by reference and so has to outlive the plan.
        return PopupMenuOption{title, selected, [&ran, id] { ran.push_back(id); }};
    };
    // The empty middle group still brings its separator, which puts two in a row. Separators carry
    // tag -1 and use up no number, so "c" gets tag 2 although it is the fifth entry.
    const PopupMenuGroups groups{{option("a", false, 0), option("b", true, 1)}, {}, {option("c", false, 2)}};
    const auto plan = PopupMenuPlan::from(groups);
    const std::vector<PopupMenuEntry> expected{
        {false, 0, "a", false}, {false, 1, "b", true}, {true, -1, {}, false}, {true, -1, {}, false}, {false, 2, "c", false}};
    EXPECT_EQ(plan.entries, expected);
    plan.choose(2);
    plan.choose(1);
    // Neither a tag past the end nor the separators' -1 may run anything.
    plan.choose(3);
    plan.choose(-1);
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
    EXPECT_TRUE(PopupMenuPlan::from({}).entries.empty());
}

TEST(SegmentsBinding, SelectsByValueAndWritesTheEntrysValue) {
    int current = 7;
    // The getter is asked on every query, so a value changed elsewhere shows without a new
    // binding.
    const auto binding = bindSegments<int>({1, 2, 1}, [&] { return current; }, [&](int v) { current = v; });
    // A value no entry carries selects nothing.
    EXPECT_FALSE(binding.isSelected(0) || binding.isSelected(1) || binding.isSelected(2));
    // Takes a position, not a value: entry 2 holds 1, so 1 is written.
    binding.choose(2);
    EXPECT_EQ(current, 1);
    // Equal values show selected together.
    EXPECT_TRUE(binding.isSelected(0));
    EXPECT_FALSE(binding.isSelected(1));
    EXPECT_TRUE(binding.isSelected(2));
    // A position outside the entries leaves the value alone.
    binding.choose(9);
    EXPECT_EQ(current, 1);
}

TEST(DesktopAppearance, PreferenceThenPortalThenPaletteDecideDark) {
    QPalette lightPalette;
    lightPalette.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    QPalette darkPalette;
    darkPalette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    const DesktopAppearance none;
    DesktopAppearance dark;
    dark.colorScheme = ColorScheme::preferDark;
    DesktopAppearance light;
    light.colorScheme = ColorScheme::preferLight;
    DesktopAppearance undecided;
    undecided.colorScheme = ColorScheme::noPreference;

    using app::AppearanceMode;
    // Each of these first four cases gives a weaker source the opposite answer, so a wrong order
    // of precedence would fail. The palette decides only when the portal has no preference or gave
    // no scheme.
    EXPECT_FALSE(resolvesDark(AppearanceMode::light, dark, darkPalette));
    EXPECT_TRUE(resolvesDark(AppearanceMode::dark, light, lightPalette));
    EXPECT_TRUE(resolvesDark(AppearanceMode::system, dark, lightPalette));
    EXPECT_FALSE(resolvesDark(AppearanceMode::system, light, darkPalette));
    EXPECT_TRUE(resolvesDark(AppearanceMode::system, undecided, darkPalette));
    EXPECT_FALSE(resolvesDark(AppearanceMode::system, none, lightPalette));

    EXPECT_EQ(colorSchemeFromPortal(0), ColorScheme::noPreference);
    EXPECT_EQ(colorSchemeFromPortal(1), ColorScheme::preferDark);
    EXPECT_EQ(colorSchemeFromPortal(2), ColorScheme::preferLight);
    // An unknown number gives no scheme at all, which is not the same as noPreference.
    EXPECT_FALSE(colorSchemeFromPortal(3));
}

TEST(DesktopAppearance, MotionIsReducedOnlyWhenTheDesktopAsks) {
    DesktopAppearance desktop;
    EXPECT_FALSE(desktop.reduceMotion());
    desktop.enableAnimations = false;
    EXPECT_TRUE(desktop.reduceMotion());
    desktop.reducedMotion = 0;  // the portal's own answer wins
    EXPECT_FALSE(desktop.reduceMotion());
    desktop.reducedMotion = 1;
    EXPECT_TRUE(desktop.reduceMotion());
}

TEST(Theme, AdaptiveColoursResolvePerAppearanceAndTheAccentIsFixed) {
    EXPECT_EQ(Theme::background.resolve(true), QColor(0x1C, 0x1C, 0x1E));
    EXPECT_EQ(Theme::background.resolve(false), QColor(0xF8, 0xF8, 0xFA));
    EXPECT_EQ(Theme(true).color(Theme::success), QColor(0x68, 0xDC, 0xC3));
    EXPECT_EQ(Theme(false).color(Theme::secondary), QColor(0x62, 0x62, 0x6C));
    // The tolerance allows for QColor storing its components as integers.
    EXPECT_NEAR(Theme(false).color(Theme::card, 0.55).alphaF(), 0.55, 1e-3);
    const QColor accent = Theme::accent();
    EXPECT_NEAR(accent.redF(), 0.02, 1e-3);
    EXPECT_NEAR(accent.greenF(), 0.52, 1e-3);
    EXPECT_NEAR(accent.blueF(), 1.0, 1e-3);

    QPalette palette;
    // The theme's own backgrounds must be recognised again from a palette that uses them.
    palette.setColor(QPalette::Window, Theme::background.resolve(true));
    EXPECT_TRUE(Theme::of(palette).dark());
    palette.setColor(QPalette::Window, Theme::background.resolve(false));
    EXPECT_FALSE(Theme::of(palette).dark());
}

TEST(InfoPopover, WidthAndParagraphIdentity) {
    EXPECT_EQ(infoPopoverWidth(0), 310);
    EXPECT_EQ(infoPopoverWidth(1), 310);
    EXPECT_EQ(infoPopoverWidth(2), 360);
    const InfoPopoverItem titled{QStringLiteral("a"), QStringLiteral("b")};
    const InfoPopoverItem untitled{std::nullopt, QStringLiteral("b")};
    // The null character keeps title and text apart: "a" with "b" differs from an untitled "ab".
    // An untitled item keeps the separator too.
    EXPECT_EQ(titled.identity(), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
    EXPECT_NE(titled.identity(), untitled.identity());
    EXPECT_EQ(untitled.identity(), QChar(u'\0') + QStringLiteral("b"));
}

}  // namespace
}  // namespace mirelo::ui
