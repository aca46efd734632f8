// The drop window's controller with fake input, a fake panel and hand-fired timers.
#include <gtest/gtest.h>

#include "DropWindowFakes.h"

namespace mirelo::ui {
namespace {

using testing::FakeInput;
using testing::FakeModel;
using testing::FakePanel;
using testing::ManualClock;

// A 1920 × 1080 screen with a 28-pixel top bar holding the icon near its right end.
constexpr DropRect topIcon{1800, 3, 22, 22};
constexpr DropRect screenFrame{0, 0, 1920, 1080};
// The usable area starts below the bar and ends with the screen: 28 + 1052 = 1080.
constexpr DropRect topAvailable{0, 28, 1920, 1052};

// Wires a controller to the fakes. The callbacks capture `this`, so a test can change settings,
// anchor or available later and the next read sees it, but a Rig must stay at one address. The
// controller is declared last and so is destroyed before the fakes it points to.
struct Rig {
    FakeInput input;
    FakeModel model;
    FakePanel panel;
    ManualClock clock;
    DropSettings settings;
    std::optional<DropRect> anchor = topIcon;
    DropRect available = topAvailable;
    std::vector<std::string> calls;
    std::unique_ptr<DragWindowController> controller;

    Rig() {
        DragWindowEnvironment env;
        env.model = &model;
        env.input = &input;
        env.scheduler = &clock;
        env.settings = [this] { return settings; };
        env.anchor = [this] { return anchor; };
        env.screens = [this] { return std::vector<DropScreen>{{screenFrame, available}}; };
        env.now = [this] { return clock.time; };
        env.openMain = [this] { calls.push_back("openMain"); };
        env.activate = [this] { calls.push_back("activate"); };
        env.makePanel = [this] { return &panel; };
        controller = std::make_unique<DragWindowController>(std::move(env));
        // Imports go into the same list as the environment's calls, so a test can check their
        // order.
        model.onImport = [this] { calls.push_back("import"); };
    }

    // Starts a new drag with the pointer at (x, y) and the button held.
    void startDrag(int x, int y) {
        // Pointer and change count are set before the notice, so whatever the controller reads
        // during it belongs to the new drag.
        input.reading = {x, y, true};
        ++input.changes;
        controller->dragNoticed();
    }
    // The controller is not told of a move. It finds the new position when a poll falls due, which
    // is why the clock goes on by one interval.
    void moveTo(int x, int y) {
        input.reading = {x, y, true};
        clock.advance(DragWindowController::pollInterval);
    }
    // The coordinates stay as they were, so the button goes up where the pointer last was.
    void release() {
        input.reading.primaryDown = false;
        clock.advance(DragWindowController::pollInterval);
    }
    // Enters and delivers in one go, with no time passing and the button state left alone.
    void drop() {
        controller->entered();
        controller->received({"/tmp/a.png"});
    }
};

TEST(DragWindowControllerTest, HotZoneReachesBelowTheIconAndMirrorsAboveABottomTray) {
    struct Case {
        double dx;
        double dy;  // from the icon's bottom edge, or its top edge when above
        bool above;
        bool inside;
    };
    // The cases sit on both sides of the limits: 60 is in and 61 out sideways, 72 in and 73 out
    // away from the icon, 6 in and 7 out back over it. For the top icon, with middle 1811 and
    // lower edge 25, that makes x 1751 to 1871 and y 19 to 97.
    const Case cases[] = {
        {0, 72, false, true},   {0, 73, false, false}, {60, 10, false, true}, {-60, 10, false, true},
        {61, 10, false, false}, {0, -6, false, true},  {0, -7, false, false}, {0, -72, true, true},
        {0, -73, true, false},  {0, 6, true, true},    {0, 7, true, false},   {-61, -10, true, false},
    };
    const DropRect icon{500, 1054, 22, 22};
    for (const Case& c : cases) {
        const DropRect& anchor = c.above ? icon : topIcon;
        const double edge = c.above ? anchor.top() : anchor.bottom();
        const DropRect zone = DragWindowController::hotZone(anchor, c.above);
        EXPECT_EQ(zone.contains(anchor.midX() + c.dx, edge + c.dy), c.inside) << c.dx << "," << c.dy << " " << c.above;
    }
}

TEST(DragWindowControllerTest, PlacementCentresKeepsMarginsAndTheRightMarginWins) {
    struct Case {
        DropRect anchor;
        DropRect available;
        bool above;
        double x;
        double y;
    };
    // Worked for a panel 340 wide: an icon at 1890 has its middle at 1901, and the centred left
    // edge 1731 would put the right edge at 2071, so x becomes 1568. In the area 300 wide both
    // margins cannot hold: the centred x is 111 - 170 = -59, the left margin asks for 12 and the
    // right one for -52, and -52 is expected.
    const Case cases[] = {
        {{900, 3, 22, 22}, topAvailable, false, 911 - 170, 36},
        {{1890, 3, 22, 22}, topAvailable, false, 1920 - 340 - 12, 36},
        {{2, 3, 22, 22}, topAvailable, false, 12, 36},
        {{100, 3, 22, 22}, {0, 28, 300, 1052}, false, 300 - 340 - 12, 36},
        // A bottom panel: the panel hangs above the icon, 8 pixels clear of it.
        {{900, 1054, 22, 22}, {0, 0, 1920, 1050}, true, 911 - 170, 1050 - 8 - 380},
        // The icon above the usable area: the top of the area is the edge.
        {{900, 0, 22, 22}, {0, 40, 1920, 1040}, false, 911 - 170, 48},
    };
    for (const Case& c : cases) {
        const auto [x, y] = DragWindowController::placement(c.anchor, c.available, 340, 380, c.above);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
}

TEST(DragWindowControllerTest, AFileDragInTheZoneShowsThePanelAndLeavingBothHidesIt) {
    Rig rig;
    // Inside the zone's width but below its lower limit of 97, so the drag is being followed with
    // no panel yet.
    rig.startDrag(1811, 200);
    EXPECT_FALSE(rig.panel.shown);
    rig.moveTo(1811, 25 + 72);
    ASSERT_TRUE(rig.panel.shown);
    // Centred under the icon the panel would start at 1811 - 170 = 1641 and end at 1981, past the
    // screen, so the right margin sets its place.
    EXPECT_DOUBLE_EQ(rig.panel.left, 1920 - 340 - 12);
    // The bar's lower edge sits below the icon, so the panel hangs from the bar.
    EXPECT_DOUBLE_EQ(rig.panel.top, 28 + 8);
    // Down into the panel, and just beyond its sides within the slack.
    rig.moveTo(1700, 300);
    // The panel covers x 1568 to 1908 and y 36 to 416. This point is 20 pixels left of it and
    // outside the icon's zone, so the slack alone keeps the panel up.
    rig.moveTo(1568 - 20, 300);
    rig.moveTo(1700, 36 + 380 + 16);
    EXPECT_TRUE(rig.panel.shown);
    // Moving between zone, panel and slack must not show the panel again.
    EXPECT_EQ(rig.panel.showCount, 1);
    // One pixel more, 21 from the side, is outside both areas.
    rig.moveTo(1568 - 21, 300);
    EXPECT_FALSE(rig.panel.shown);
}

TEST(DragWindowControllerTest, ADragWithoutFilesOrWithoutAnIconNeverShowsThePanel) {
    Rig rig;
    // The pointer is well inside the zone in both readings, so the missing file list is what keeps
    // the panel hidden.
    rig.input.files = false;
    rig.startDrag(1811, 40);
    rig.moveTo(1811, 50);
    EXPECT_FALSE(rig.panel.shown);

    Rig hidden;
    hidden.anchor = std::nullopt;
    hidden.startDrag(1811, 40);
    EXPECT_FALSE(hidden.panel.shown);

    Rig offScreen;
    // The pointer is right below this icon, but x 3000 lies beyond the one screen, which ends at
    // 1920.
    offScreen.anchor = DropRect{3000, 3, 22, 22};
    offScreen.startDrag(3011, 40);
    EXPECT_FALSE(offScreen.panel.shown);
}

TEST(DragWindowControllerTest, EscapeCancelsUntilTheNextDrag) {
    Rig rig;
    rig.startDrag(1811, 40);
    ASSERT_TRUE(rig.panel.shown);
    rig.input.escape = true;
    // The position does not change, so the key is the sole reason for hiding.
    rig.moveTo(1811, 40);
    EXPECT_FALSE(rig.panel.shown);
    EXPECT_FALSE(rig.controller->canReceive());
    rig.input.escape = false;
    // With the key up and the pointer still in the zone, the cancelled drag stays cancelled. It
    // takes a release and a new drag to show the panel again.
    rig.moveTo(1811, 41);
    EXPECT_FALSE(rig.panel.shown);
    rig.release();
    rig.startDrag(1811, 40);
    EXPECT_TRUE(rig.panel.shown);
    EXPECT_TRUE(rig.controller->canReceive());
}

TEST(DragWindowControllerTest, ReleaseOverThePanelWaitsForTheDropAndElsewhereEndsLater) {
    // At once, or long after the grace as a busy source or display may send it, the drop finds the panel
    // that took the drag still there.
    for (double delay : {0.1, 1.0}) {
        Rig dropped;
        dropped.startDrag(1811, 40);
        // entered() tells the controller that the panel has the drag; without it a release counts
        // as one made elsewhere, as in the `missed` case below.
        dropped.controller->entered();
        dropped.release();
        dropped.clock.advance(delay);
        EXPECT_TRUE(dropped.panel.shown) << delay;
        dropped.drop();
        dropped.clock.advance(1);
        EXPECT_TRUE(dropped.panel.shown) << delay;
        EXPECT_TRUE(dropped.controller->retained()) << delay;
    }

    // But not for ever: a drop that never comes ends the gesture, as a leave does after the grace.
    Rig never;
    never.startDrag(1811, 40);
    never.controller->entered();
    never.release();
    never.clock.advance(DragWindowController::dropWait + 0.5);
    EXPECT_FALSE(never.panel.shown);
    // No task is left in the clock, so neither the poll nor the wait for the drop goes on.
    EXPECT_EQ(never.clock.count(), 0u);
    Rig left;
    left.startDrag(1811, 40);
    left.controller->entered();
    left.release();
    // A leave after the release means no drop is coming, so the short grace applies in place of
    // the long wait.
    left.controller->exited();
    left.clock.advance(DragWindowController::releaseGrace + DragWindowController::pollInterval + 0.02);
    EXPECT_FALSE(left.panel.shown);

    Rig missed;
    missed.startDrag(1811, 40);
    missed.release();
    // release() has already run the poll that sees the button up, and the grace counts from there.
    // This stops 0.02 s short of its end; the next step of 0.03 s passes it by 0.01 s.
    missed.clock.advance(DragWindowController::releaseGrace - 0.02);
    EXPECT_TRUE(missed.panel.shown);
    missed.clock.advance(0.03);
    EXPECT_FALSE(missed.panel.shown);
    // The gesture ended: no poll runs any more.
    EXPECT_EQ(missed.clock.count(), 0u);

    Rig noFiles;
    noFiles.input.files = false;
    noFiles.startDrag(1811, 40);
    noFiles.release();
    // With no files there is no grace to wait for: the poll that sees the release ends the
    // gesture.
    EXPECT_EQ(noFiles.clock.count(), 0u);
}

TEST(DragWindowControllerTest, JobsOfAFolderScanJoinAfterTheImportEnds) {
    Rig rig;
    rig.startDrag(1811, 40);
    // The fake adds its three jobs during the drop, but while the model reports an import the
    // controller must not list them yet. It still counts as processing.
    rig.model.importingNow = true;
    rig.model.jobsPerImport = 3;
    rig.drop();
    EXPECT_TRUE(rig.controller->jobIDs().empty());
    EXPECT_TRUE(rig.controller->isProcessing());
    rig.model.importingNow = false;
    // The model's flag alone changes nothing; the controller collects the jobs on this call.
    rig.controller->modelChanged();
    EXPECT_EQ(rig.controller->jobIDs().size(), 3u);
    // A second drop adds to the first.
    rig.startDrag(1811, 40);
    // No import is running now, so three more jobs join within the drop itself, giving 3 + 3 = 6.
    rig.drop();
    EXPECT_EQ(rig.controller->jobIDs().size(), 6u);
}

TEST(DragWindowControllerTest, AutoCloseCountsFromTheEndOfTheWorkAndWaitsForThePresetMenu) {
    Rig rig;
    rig.settings.closeDelay = 10;
    rig.startDrag(1811, 40);
    rig.drop();
    // Three times the close delay, to show that the countdown does not start at the drop.
    rig.clock.advance(30);
    EXPECT_TRUE(rig.panel.shown) << "still processing";
    rig.model.finishAll();
    rig.controller->modelChanged();  // work ends at T
    rig.clock.advance(5);
    // Opened 5 s into the countdown and held past T + 10, when the panel would have closed.
    rig.controller->presetMenuChanged(true);
    rig.clock.advance(20);
    EXPECT_TRUE(rig.panel.shown);
    // Closing the menu starts the full 10 s again, not the 5 s that were left: still shown at T +
    // 34.9, gone at T + 35.1.
    rig.controller->presetMenuChanged(false);  // T + 25
    rig.clock.advance(9.9);
    EXPECT_TRUE(rig.panel.shown);
    rig.clock.advance(0.2);
    EXPECT_FALSE(rig.panel.shown);
    EXPECT_TRUE(rig.controller->jobIDs().empty());

    Rig kept;
    kept.settings.autoClose = false;
    kept.startDrag(1811, 40);
    kept.drop();
    kept.model.finishAll();
    kept.controller->modelChanged();
    kept.clock.advance(3600);
    EXPECT_TRUE(kept.panel.shown);
}

TEST(DragWindowControllerTest, TurningTheFeatureOffClosesTheRetainedPanel) {
    Rig rig;
    rig.startDrag(1811, 40);
    rig.drop();
    rig.settings.featureOn = false;
    // The job is still active here, so turning the feature off closes the panel even during work.
    rig.controller->preferencesChanged();
    EXPECT_FALSE(rig.panel.shown);
    EXPECT_FALSE(rig.controller->retained());
    rig.startDrag(1811, 40);
    EXPECT_FALSE(rig.panel.shown);
    EXPECT_FALSE(rig.controller->canReceive());
}

TEST(DragWindowControllerTest, AnAskPresetActivatesTheApplicationBeforeTheImport) {
    Rig rig;
    rig.model.asks = true;
    rig.startDrag(1811, 40);
    rig.drop();
    // Stops the test before the indexing below if a call is missing.
    ASSERT_EQ(rig.calls.size(), 2u);
    EXPECT_EQ(rig.calls[0], "activate");
    EXPECT_EQ(rig.calls[1], "import");

    Rig plain;
    plain.startDrag(1811, 40);
    plain.drop();
    EXPECT_EQ(plain.calls, std::vector<std::string>{"import"});
}

TEST(DragWindowControllerTest, ABusyModelHidesThePanelAndRefusesDrops) {
    Rig rig;
    rig.startDrag(1811, 40);
    // The model turns busy in mid-drag without a notice, so the poll in moveTo() has to find it
    // while the pointer is still in the zone.
    rig.model.busyNow = true;
    rig.moveTo(1811, 41);
    EXPECT_FALSE(rig.panel.shown);
    EXPECT_FALSE(rig.controller->canReceive());
}

}  // namespace
}  // namespace mirelo::ui
