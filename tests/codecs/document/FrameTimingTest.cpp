// Delay conversions into the APNG and GIF fields.
#include "FrameTiming.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirelo::documents {
namespace {

TEST(FrameTiming, DelaysBecomeTheClosestFieldValues) {
    struct Case {
        double seconds;
        std::uint16_t numerator, denominator, hundredths;
    };
    // 1/30 s is not a whole number of hundredths, so APNG gets 33/1000 while GIF rounds to 3. 1000
    // s would be 100000 hundredths and stops at the 16-bit limit of 65535. NaN and negative delays
    // become 10 hundredths, but zero stays zero.
    for (const Case c : {Case{0.1, 10, 100, 10}, Case{0.04, 4, 100, 4}, Case{1.0 / 30, 33, 1000, 3},
                         Case{0, 0, 100, 0}, Case{1000, 65535, 100, 65535}, Case{NAN, 10, 100, 10},
                         Case{-1, 10, 100, 10}}) {
        const DelayFraction f = apngDelay(c.seconds);
        EXPECT_EQ(f.numerator, c.numerator) << c.seconds;
        EXPECT_EQ(f.denominator, c.denominator) << c.seconds;
        EXPECT_EQ(gifDelay(c.seconds), c.hundredths) << c.seconds;
    }
}

TEST(FrameTiming, UnclampedDelayComesFirstThenTheOtherGroup) {
    PropertyMap gif{{"DelayTime", 0.1}, {"UnclampedDelayTime", 0.02}};
    PropertyMap png{{"DelayTime", 0.3}};
    // Both groups are present: the first one named wins, and within it 0.02 is preferred to the
    // DelayTime of 0.1.
    EXPECT_DOUBLE_EQ(frameDelay({{"{GIF}", gif}, {"{PNG}", png}}, property::gifDictionary, property::pngDictionary), 0.02);
    EXPECT_DOUBLE_EQ(frameDelay({{"{PNG}", png}}, property::gifDictionary, property::pngDictionary), 0.3);
    // With neither group there is no delay to read, so the default applies.
    EXPECT_DOUBLE_EQ(frameDelay({}, property::gifDictionary, property::pngDictionary), defaultFrameDelay);
}

}  // namespace
}  // namespace mirelo::documents
