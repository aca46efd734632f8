// Where popups and windows go on a screen, and colours eased past their ends; no display needed.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "mirelo/ui/kit/ScreenPlacement.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {
namespace {

// Runs pure rectangle arithmetic on made-up screens, so each expected position can be worked out
// by hand. A popup is placed beside its anchor with a gap and then held within the screen, while a
// window frame is only shifted. The opacity test is separate and watches Qt's messages as well as
// the resulting colour.
TEST(ScreenPlacement, APopupGoesBelowElseAboveElseBesideAndAlwaysInside) {
    const QRect screen(0, 0, 1280, 720);
    const QSize panel(300, 400);
    struct Case {
        const char* name;
        QRect anchor;
        PopupAlignment alignment;
        QPoint origin;
        PopupSide side;
    };
    // With the gap of 8, the first case gives y = 100 + 20 + 8 = 128 and x = 520 - 150 = 370. At y
    // 300 the popup would end at 728 below and start at -108 above, so it goes left to 500 - 8 -
    // 300 = 192.
    const std::vector<Case> cases{
        {"room below, centred", {500, 100, 40, 20}, PopupAlignment::centred, {370, 128}, PopupSide::below},
        {"room below, right edges", {500, 100, 40, 20}, PopupAlignment::trailingEdges, {240, 128}, PopupSide::below},
        {"near the bottom: above", {500, 600, 40, 20}, PopupAlignment::centred, {370, 192}, PopupSide::above},
        {"neither: to the left, tops aligned", {500, 300, 40, 20}, PopupAlignment::centred, {192, 300},
         PopupSide::beside},
        {"neither and no room left: to the right", {100, 300, 40, 20}, PopupAlignment::centred, {148, 300},
         PopupSide::beside},
        {"at the right edge: pushed back in", {1260, 100, 20, 20}, PopupAlignment::centred, {980, 128},
         PopupSide::below},
        {"low on the screen: above", {500, 500, 40, 20}, PopupAlignment::centred, {370, 92}, PopupSide::above},
    };
    for (const Case& c : cases) {
        const PopupPlacement place = popupPlacement(c.anchor, panel, screen, c.alignment, 8);
        EXPECT_EQ(place.origin, c.origin) << c.name;
        EXPECT_EQ(place.side, c.side) << c.name;
        EXPECT_TRUE(screen.contains(QRect(place.origin, panel))) << c.name;
    }
    // Taller than the screen: the top edge wins, so the popup's start can be seen.
    EXPECT_EQ(popupPlacement({500, 300, 40, 20}, {300, 900}, screen, PopupAlignment::centred, 8).origin.y(), 0);
}

TEST(ScreenPlacement, AFrameIsMovedInsideWithoutResizing) {
    const QRect area(0, 24, 1366, 744);  // a panel above
    // The area ends at 24 + 744 = 768, so the top moves up to 768 - 680 = 88.
    EXPECT_EQ(keptInside({100, 100, 620, 680}, area), QRect(100, 88, 620, 680));
    EXPECT_EQ(keptInside({-40, 0, 620, 300}, area), QRect(0, 24, 620, 300));
    EXPECT_EQ(keptInside({900, 200, 620, 300}, area), QRect(746, 200, 620, 300));
    EXPECT_EQ(keptInside({10, 30, 100, 100}, area), QRect(10, 30, 100, 100));
    // A frame larger than the area keeps its size and is lined up with the top left corner.
    EXPECT_EQ(keptInside({10, 30, 1500, 900}, area), QRect(0, 24, 1500, 900));
}

TEST(ThemeOpacity, AnEasedOpacityPastItsEndsIsClampedWithoutAWarning) {
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture anything.
    static int warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.contains("setAlphaF")) ++warnings;
    });
    EXPECT_DOUBLE_EQ(withOpacity(QColor(10, 20, 30), 1.12).alphaF(), 1.0);
    EXPECT_DOUBLE_EQ(withOpacity(QColor(10, 20, 30), -0.05).alphaF(), 0.0);
    // The opacity multiplies the alpha the colour already has and does not replace it.
    EXPECT_NEAR(withOpacity(QColor(10, 20, 30, 128), 0.5).alphaF(), 128 / 255.0 / 2, 0.01);
    // The handler is global to the process, so it is put back before the count is checked.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 0);
}

}  // namespace
}  // namespace mirelo::ui
