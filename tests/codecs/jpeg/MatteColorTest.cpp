// Parsing the matte colour and flattening premultiplied pixels onto it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mirelo/codecs/MatteColor.h"

namespace mirelo {
namespace {

TEST(MatteColor, ParsesHexadecimalAndFallsBackToWhite) {
    struct Case {
        std::string text;
        MatteColor expected;
    };
    const MatteColor white{255, 255, 255};
    // One leading plus is accepted, but no other prefix, sign or trailing space. Short text fills
    // from the low end, so "FF" is 255 in blue. "AB123456" keeps 123456, or 18, 52, 86, while
    // "100000000" needs 33 bits and falls back to white.
    const Case cases[] = {
        {"FFFFFF", white},          {"000000", {0, 0, 0}},     {"00FF00", {0, 255, 0}},
        {"1a2B3c", {26, 43, 60}},   {"+102030", {16, 32, 48}}, {"FF", {0, 0, 255}},
        {"AB123456", {18, 52, 86}},  // bits above 23 are ignored
        {"zz", white},              {"", white},               {"+", white},
        {"#FFFFFF", white},         {"0x00FF00", white},       {"-000000", white},
        {"100000000", white},       {"00FF00 ", white},        {"++000000", white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MatteColor::parse(c.text), c.expected);
    }
}

TEST(MatteColor, FlattensTranslucentPixelsOntoTheMatteAndLeavesOpaqueOnes) {
    // Premultiplied RGBA: transparent, opaque red, half-covered green, a padded second row.
    std::vector<std::uint8_t> pixels{
        0,   0, 0, 0,   255, 0, 0, 255,   0, 128, 0, 128,   9, 9, 9, 9,
        10, 20, 30, 255, 0,  0, 0, 0,     0, 0,   0, 64,    7, 7, 7, 7,
    };
    // Each channel gains matte × (255 − alpha) / 255 and alpha becomes 255. The half-covered green
    // gets 127 of blue, and alpha 64 gives 191. The stride of 16 covers four pixels but the width
    // is 3, so the fourth in each row is padding and must stay as it was.
    flattenOnMatte(pixels.data(), 3, 2, 16, MatteColor{0, 0, 255});
    const std::vector<std::uint8_t> expected{
        0,   0, 255, 255, 255, 0, 0, 255,   0, 128, 127, 255,   9, 9, 9, 9,
        10, 20, 30, 255,  0,   0, 255, 255, 0, 0,   191, 255,   7, 7, 7, 7,
    };
    EXPECT_EQ(pixels, expected);
}

}  // namespace
}  // namespace mirelo
