// mirl_png_compress on animated PNGs: frames, timing, looping, cropping and the separate default image.
#include <gtest/gtest.h>

#include <cstring>

#include "OptimizerHarness.h"
#include "PngFixtures.h"

namespace mirelo::testing {
namespace {

using png::BlendOp;
using png::DisposeOp;
using png::FrameControl;

// Runs small three-frame animations through compressPng and checks both the parsed chunk layout
// and the picture shown after each frame. Since the optimiser may crop frames, stored pixels
// cannot be compared directly; composite paints source and result onto full canvases first. It
// handles just the source blending and lack of disposal that patchedAnimation sets, so a fixture
// using other modes would need more code there.
constexpr std::uint32_t W = 24, H = 16;

// controls[i] belongs to frames[i], so both vectors must have the same length.
struct Animation {
    std::vector<Bytes> frames;
    std::vector<FrameControl> controls;
};

// Frame 1 changes a small patch of frame 0; frame 2 repeats frame 1 exactly.
Animation patchedAnimation(bool fewColours) {
    Animation a;
    Bytes first = noiseImage(W, H, 3, false);
    // Alpha becomes opaque and each colour channel keeps its top two bits (0, 64, 128 or 192), so
    // at most 4 * 4 * 4 = 64 colours are left, few enough for a palette without loss.
    if (fewColours)
        for (std::size_t i = 0; i < first.size(); ++i) first[i] = i % 4 == 3 ? 255 : std::uint8_t(first[i] & 0xC0);
    Bytes second = first;
    // Rows 5 to 8 and columns 10 to 12 form the 3 by 4 patch that the cropping checks expect.
    // Three bytes are set per pixel, leaving alpha alone.
    for (std::uint32_t y = 5; y < 9; ++y)
        for (std::uint32_t x = 10; x < 13; ++x) std::memset(second.data() + (y * W + x) * 4, 0x40, 3);
    a.frames = {first, second, second};
    // The delays differ so that swapped or lost timing shows up.
    for (std::uint16_t d : {5, 7, 9}) a.controls.push_back({0, W, H, 0, 0, d, 100, DisposeOp::none, BlendOp::source});
    return a;
}

// What a viewer shows after each animation frame (source blending, no disposal).
std::vector<Bytes> composite(const Bytes& file) {
    const auto layout = png::parseFileLayout(file);
    const auto frames = decodeFrames(file);
    Bytes canvas(std::size_t(layout.header.width) * layout.header.height * 4, 0);
    std::vector<Bytes> shown;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& control = layout.frames[i].control;
        // A default image outside the animation has no control and is never shown, so a layout of
        // four frames can give three canvases.
        if (!control) continue;
        // Frame rows are packed at the frame's own width and canvas rows at the header's, hence
        // the row-by-row copy. Nothing here checks that the frame fits the canvas.
        for (std::uint32_t y = 0; y < control->height; ++y)
            std::memcpy(canvas.data() + ((y + control->yOffset) * layout.header.width + control->xOffset) * 4,
                        frames[i].rgba.data() + std::size_t(y) * control->width * 4, control->width * 4);
        // Stores a copy; the canvas itself carries on, so areas outside the next frame keep their
        // pixels.
        shown.push_back(canvas);
    }
    return shown;
}

TEST(ApngCompress, FramesDelaysAndLoopCountSurvive) {
    for (bool fewColours : {false, true}) {
        const Animation a = patchedAnimation(fewColours);
        const Bytes file = buildApng(W, H, a.frames, a.controls, 3, false);
        const auto expected = composite(file);
        for (int level : {5, 2}) {
            SCOPED_TRACE("level " + std::to_string(level) + (fewColours ? " few colours" : " noise"));
            const auto out = compressPng(file, level);
            ASSERT_TRUE(out);
            EXPECT_LT(out->size(), file.size());
            const auto layout = png::parseFileLayout(*out);
            ASSERT_TRUE(layout.animation);
            EXPECT_EQ(layout.animation->frameCount, 3u);
            EXPECT_EQ(layout.animation->playCount, 3u);
            ASSERT_EQ(layout.frames.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(layout.frames[i].control->delayNumerator, a.controls[i].delayNumerator);
            const auto shown = composite(*out);
            ASSERT_EQ(shown.size(), expected.size());
            // Level 5 never posterises; few colours never need it.
            if (level == 5 || fewColours) {
                for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], expected[i]) << "frame " << i;
            }
            // A repeated frame changes nothing but still has its own delay, so it must remain. PNG
            // allows no empty image, which makes 1 by 1 the smallest it can get.
            const auto& repeat = *layout.frames[2].control;
            EXPECT_EQ(repeat.width, 1u);
            EXPECT_EQ(repeat.height, 1u);
            EXPECT_EQ(repeat.xOffset, 0u);
            // The frame must shrink to exactly the box that patchedAnimation altered.
            const auto& patch = *layout.frames[1].control;
            EXPECT_EQ(patch.xOffset, 10u);
            EXPECT_EQ(patch.yOffset, 5u);
            EXPECT_EQ(patch.width, 3u);
            EXPECT_EQ(patch.height, 4u);
        }
    }
}

TEST(ApngCompress, SeparateDefaultImageStaysSeparate) {
    const Animation a = patchedAnimation(true);
    const Bytes file = buildApng(W, H, a.frames, a.controls, 0, true);
    for (int level : {5, 1}) {
        const auto out = compressPng(file, level);
        ASSERT_TRUE(out);
        const auto layout = png::parseFileLayout(*out);
        ASSERT_TRUE(layout.animation);
        EXPECT_FALSE(layout.defaultImageIsFirstFrame());
        // The default image plus the three animation frames.
        EXPECT_EQ(layout.frames.size(), 4u);
        EXPECT_EQ(layout.animation->playCount, 0u);
        EXPECT_EQ(composite(*out), composite(file));
    }
}

TEST(ApngCompress, BrokenAnimationsComeBackUnchanged) {
    const Animation a = patchedAnimation(false);
    const Bytes good = buildApng(W, H, a.frames, a.controls, 1, false);
    // Cut inside the last fdAT, and damage a frame's data; neither may crash, and both come back as they were.
    const Bytes truncated(good.begin(), good.end() - 30);
    Bytes damaged = good;
    // Flips bits in every fdAT chunk and leaves the stored checksums as they were, so they no
    // longer match.
    for (const auto& chunk : png::readChunks(good))
        if (chunk.type == png::types::fdAT) damaged[chunk.offset + 14] ^= 0x5A;
    for (const Bytes& file : {truncated, damaged}) {
        const auto out = compressPng(file, 3);
        // Damage is not reported as a failure here: the call succeeds and hands back the input.
        ASSERT_TRUE(out);
        EXPECT_EQ(*out, file);
    }
}

}  // namespace
}  // namespace mirelo::testing
