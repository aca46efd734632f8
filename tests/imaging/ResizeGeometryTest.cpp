// The geometry of every resize mode and fit, including the rule that a box never enlarges a smaller side.
#include "mirelo/core/Format.h"
#include "mirelo/core/ResizeGeometry.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

// Runs geometry() over a table of source sizes, rules and fits, and compares the resulting size,
// draw rectangle and kept flag exactly. A second test feeds sizes that have no usable result and
// requires a CodecError of kind invalidSize. Both build their rules with one helper, whose value
// defaults to 100 and whose width and height stay unset unless given, so a scale or width row
// needs just its value.
ResizeSpec rule(ResizeMode mode, double value = 100, std::optional<std::int64_t> w = std::nullopt,
                std::optional<std::int64_t> h = std::nullopt) {
    ResizeSpec sizing;
    sizing.mode = mode;
    sizing.value = value;
    sizing.width = w;
    sizing.height = h;
    return sizing;
}

// w and h are the source size; expected lists width, height, the draw rectangle as x, y, width,
// height, and last the kept flag.
struct Case {
    std::string name;
    ResizeSpec sizing;
    std::int64_t w, h;
    ResizeFit fit;
    bool upscale;
    ResizeGeometry expected;
};

TEST(ResizeGeometry, EveryModeAndFit) {
    using M = ResizeMode;
    using F = ResizeFit;
    // With a 1000 × 1000 box, contain halves a 2000 × 1000 source to 1000 × 500 and centres it at
    // y = (1000 - 500) / 2 = 250, while cover leaves it at full size and centres it at x = (1000 -
    // 2000) / 2 = -500. A 2000 × 500 source is kept whole without upscale, because its height is
    // below the box even though its width is above.
    const std::vector<Case> cases = {
        {"original", rule(M::original), 640, 480, F::cover, false, {640, 480, {0, 0, 640, 480}, false}},
        {"scale 50 rounds halves up", rule(M::scale, 50), 101, 51, F::cover, false, {51, 26, {0, 0, 51, 26}, false}},
        {"scale 200 kept", rule(M::scale, 200), 100, 50, F::cover, false, {100, 50, {0, 0, 100, 50}, true}},
        {"scale 200 upscaled", rule(M::scale, 200), 100, 50, F::cover, true, {200, 100, {0, 0, 200, 100}, false}},
        {"width 800", rule(M::width, 800), 4000, 3000, F::cover, false, {800, 600, {0, 0, 800, 600}, false}},
        {"height 100 of a sliver", rule(M::height, 100), 1, 1000, F::cover, false, {1, 100, {0, 0, 1, 100}, false}},
        {"contain", rule(M::dimensions, 0, 1000, 1000), 2000, 1000, F::contain, false, {1000, 1000, {0, 250, 1000, 500}, false}},
        {"cover", rule(M::dimensions, 0, 1000, 1000), 2000, 1000, F::cover, false, {1000, 1000, {-500, 0, 2000, 1000}, false}},
        {"inside", rule(M::dimensions, 0, 1000, 1000), 2000, 1000, F::inside, false, {1000, 500, {0, 0, 1000, 500}, false}},
        {"outside", rule(M::dimensions, 0, 1000, 1000), 2000, 1000, F::outside, false, {2000, 1000, {0, 0, 2000, 1000}, false}},
        {"fill", rule(M::dimensions, 0, 1000, 1000), 2000, 1000, F::fill, false, {1000, 1000, {0, 0, 1000, 1000}, false}},
        {"inside floors", rule(M::dimensions, 0, 100, 100), 300, 200, F::inside, false, {100, 66, {0, 0, 100, 66}, false}},
        {"outside ceils", rule(M::dimensions, 0, 100, 100), 300, 200, F::outside, false, {150, 100, {0, 0, 150, 100}, false}},
        {"width box, free height, kept", rule(M::dimensions, 0, 1000, std::nullopt), 800, 600, F::contain, false, {800, 600, {0, 0, 800, 600}, true}},
        {"width box shrinks", rule(M::dimensions, 0, 1000, std::nullopt), 2000, 600, F::contain, false, {1000, 300, {0, 0, 1000, 300}, false}},
        {"height box enlarges when allowed", rule(M::dimensions, 0, std::nullopt, 100), 40, 50, F::cover, true, {80, 100, {0, 0, 80, 100}, false}},
        {"one smaller side keeps all (contain)", rule(M::dimensions, 0, 1000, 1000), 2000, 500, F::contain, false, {2000, 500, {0, 0, 2000, 500}, true}},
        {"one smaller side keeps all (fill)", rule(M::dimensions, 0, 1000, 1000), 2000, 500, F::fill, false, {2000, 500, {0, 0, 2000, 500}, true}},
        {"smaller box side enlarges when allowed", rule(M::dimensions, 0, 1000, 1000), 2000, 500, F::contain, true, {1000, 1000, {0, 375, 1000, 250}, false}},
    };
    for (const auto& c : cases) {
        const ResizeGeometry g = geometry(c.sizing, c.w, c.h, c.fit, c.upscale);
        // These checks are non-fatal, so the remaining rows still run after a mismatch and the
        // name tells which row failed.
        EXPECT_EQ(g.width, c.expected.width) << c.name;
        EXPECT_EQ(g.height, c.expected.height) << c.name;
        EXPECT_EQ(g.drawRect, c.expected.drawRect) << c.name;
        EXPECT_EQ(g.kept, c.expected.kept) << c.name;
    }
}

TEST(ResizeGeometry, ImpossibleGeometriesAreInvalidSize) {
    // A call that returns counts as a failure; an exception of another type escapes the handler
    // and fails the test as well.
    auto expectInvalid = [](const ResizeSpec& sizing, std::int64_t w, std::int64_t h, bool upscale) {
        try {
            (void)geometry(sizing, w, h, ResizeFit::inside, upscale);
            ADD_FAILURE() << "no error";
        } catch (const CodecError& e) {
            EXPECT_EQ(e.kind(), CodecError::Kind::invalidSize);
        }
    };
    expectInvalid(rule(ResizeMode::scale, 50), 0, 10, false);
    expectInvalid(rule(ResizeMode::width, 100), 10, -1, false);
    // 1000 × 1e300 / 100 is 1e301, far beyond the 64-bit limit of about 9.2e18. upscale is true so
    // that the keep rule cannot answer with the source size instead.
    expectInvalid(rule(ResizeMode::scale, 1e300), 1000, 1000, true);
    expectInvalid(rule(ResizeMode::dimensions, 0, 1, 4000000000000000000), 1, 4000000000000000000 / 1000, true);
}

}  // namespace
}  // namespace mirelo
