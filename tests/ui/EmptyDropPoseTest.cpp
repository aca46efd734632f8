// The empty-state picture's pose from its clock: reduced motion, ring phases, scan line and the spring.
#include <gtest/gtest.h>

#include <cmath>

#include "mirelo/ui/main/EmptyDropPose.h"

namespace mirelo::ui {
namespace {

// Asks for the pose at chosen clock values and compares the numbers, so no timer or waiting is
// involved. The arguments are the seconds, how far the picture is targeted (0 or 1 here) and
// whether motion is reduced. With reduced motion the seconds must make no difference, while with
// motion on they drive the rings and the scan line. The spring is sampled on its own, apart from
// the pose.
TEST(EmptyDropPose, ReducedMotionStandsStillAtTheRestingPose) {
    const double diameters[] = {80, 116, 152, 188, 224};
    // Opacity falls by a fifth per ring, 0.22 * (1 - i / 5), and from 0.34 when targeted.
    const double untargeted[] = {0.22, 0.176, 0.132, 0.088, 0.044};
    const double targeted[] = {0.34, 0.272, 0.204, 0.136, 0.068};
    for (double seconds : {0.0, 1.3, 17.0}) {
        const auto still = emptyDropPose(seconds, 0, true);
        const auto aimed = emptyDropPose(seconds, 1, true);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(still.rings[i].diameter, diameters[i], 1e-9);
            EXPECT_NEAR(still.rings[i].opacity, untargeted[i], 1e-9);
            EXPECT_NEAR(aimed.rings[i].opacity, targeted[i], 1e-9);
        }
        EXPECT_DOUBLE_EQ(still.firstBackCard.y, -7);
        EXPECT_DOUBLE_EQ(still.secondBackCard.y, 3);
        EXPECT_DOUBLE_EQ(still.frontCard.rotation, 0);
        EXPECT_DOUBLE_EQ(still.frontCard.y, 0);
        EXPECT_DOUBLE_EQ(still.frontCard.scale, 1);
        EXPECT_FALSE(aimed.scanLineOffset);
    }
}

TEST(EmptyDropPose, RingsReturnToTheirPhaseEveryPeriod) {
    const auto start = emptyDropPose(0, 0, false);
    const auto later = emptyDropPose(4.8, 0, false);
    for (int i = 0; i < 5; ++i) {
        // The start is also the reduced-motion resting pose: 80, 116, 152, 188, 224.
        EXPECT_NEAR(start.rings[i].diameter, 80 + 180 * i / 5.0, 1e-9);
        EXPECT_NEAR(later.rings[i].diameter, start.rings[i].diameter, 1e-6);
    }
    EXPECT_DOUBLE_EQ(start.rings[0].lineWidth, 1.35);
    EXPECT_DOUBLE_EQ(emptyDropPose(0, 1, false).rings[0].lineWidth, 1.6);
}

TEST(EmptyDropPose, ScanLineOnlyWhileTargetedAndCrossesTheCentreEveryFiveSixths) {
    EXPECT_FALSE(emptyDropPose(0.3, 0, false).scanLineOffset);
    // Crossings are half a cycle apart, so 5/12 below lies midway between two, at the full 29.
    for (double seconds : {0.0, 5.0 / 6.0, 5.0 / 3.0}) {
        const auto pose = emptyDropPose(seconds, 1, false);
        ASSERT_TRUE(pose.scanLineOffset);
        EXPECT_NEAR(*pose.scanLineOffset, 0, 1e-9);
    }
    EXPECT_NEAR(*emptyDropPose(5.0 / 12.0, 1, false).scanLineOffset, 29, 1e-9);
    const auto aimed = emptyDropPose(2, 1, false);
    EXPECT_DOUBLE_EQ(aimed.frontCard.scale, 1.08);
    EXPECT_DOUBLE_EQ(aimed.frontCard.y, -3);
    EXPECT_DOUBLE_EQ(aimed.firstBackCard.rotation, -5);
}

TEST(EmptyDropPose, SpringStartsAtRestOvershootsALittleAndSettles) {
    EXPECT_DOUBLE_EQ(springValue(0, 1, 0), 0);
    double peak = 0;
    // Steps of 5 ms are fine enough to catch the overshoot, which must stay under 5%.
    for (double t = 0; t < 1.5; t += 0.005) peak = std::max(peak, springValue(0, 1, t));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.05);
    EXPECT_NEAR(springValue(0, 1, 1.5), 1, 1e-3);
    EXPECT_FALSE(springSettled(0.1));
    EXPECT_TRUE(springSettled(2));
}

}  // namespace
}  // namespace mirelo::ui
