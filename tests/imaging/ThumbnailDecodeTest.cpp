// Reduced-size decoding for previews: libjpeg's scales, the EXIF thumbnail, and the formats it leaves alone.
#include <gtest/gtest.h>

#include "ImageFixtures.h"
#include "mirelo/imaging/ThumbnailDecode.h"

namespace mirelo {
namespace {

using fixtures::Bytes;
using fixtures::RGBA;

fixtures::Pattern solid(RGBA colour) {
    return [colour](int, int) { return colour; };
}

RGBA centre(const Bitmap& image) {
    const std::uint8_t* p = image.row(image.height() / 2) + (image.width() / 2) * image.bytesPerPixel();
    return {p[0], p[1], p[2], 255};
}

bool near(RGBA a, RGBA b) { return std::abs(a.r - b.r) < 12 && std::abs(a.g - b.g) < 12 && std::abs(a.b - b.b) < 12; }

TEST(ThumbnailDecode, PicksTheSmallestScaleThatKeepsTheLongerSide) {
    struct Case {
        int width, height;
        std::int64_t minimumSide;
        std::int64_t expectedWidth, expectedHeight;
    };
    const std::vector<Case> cases{
        {1600, 800, 96, 200, 100},  // 1/8
        {800, 1600, 96, 100, 200},  // upright, by the longer side
        {700, 300, 96, 175, 75},    // 1/8 would give 88: 1/4
        {150, 100, 96, 150, 100},   // 1/2 would give 75: whole
        {60, 40, 96, 60, 40},       // never enlarged
        {1001, 333, 96, 126, 42},   // sides rounded up
    };
    const RGBA blue{20, 40, 220, 255};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto reduced = decodeReducedImage(fixtures::jpeg(c.width, c.height, solid(blue)), c.minimumSide);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->width(), c.expectedWidth);
        EXPECT_EQ(reduced->height(), c.expectedHeight);
        EXPECT_TRUE(near(centre(*reduced), blue));
    }
    const auto grey = decodeReducedImage(fixtures::jpeg(800, 400, solid({90, 90, 90, 255}), true), 96);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->layout(), PixelLayout::grey8);
    EXPECT_EQ(grey->width(), 100);
}

TEST(ThumbnailDecode, UsesTheExifThumbnailOnlyWhenItIsLargeEnoughAndHasTheImagesProportions) {
    const RGBA blue{20, 40, 220, 255};
    const RGBA red{230, 20, 20, 255};
    struct Case {
        int thumbWidth, thumbHeight;
        bool used;
    };
    // The main image is 1600 × 800 and blue; a thumbnail that is used shows red.
    const std::vector<Case> cases{{160, 80, true}, {160, 120, false}, {80, 40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.thumbWidth) + "x" + std::to_string(c.thumbHeight));
        const Bytes app1 = fixtures::exifWithThumbnail(fixtures::jpeg(c.thumbWidth, c.thumbHeight, solid(red)));
        const auto reduced = decodeReducedImage(fixtures::jpeg(1600, 800, solid(blue), false, app1), 96);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->width(), c.used ? c.thumbWidth : 200);
        EXPECT_TRUE(near(centre(*reduced), c.used ? red : blue));
    }
    // A thumbnail pointer past the block's end, or to bytes that are no JPEG, falls back to scaling.
    Bytes broken = fixtures::exifWithThumbnail(Bytes(40, 0xAB));
    const auto fallback = decodeReducedImage(fixtures::jpeg(1600, 800, solid(blue), false, broken), 96);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->width(), 200);
    broken.resize(broken.size() - 30);
    EXPECT_TRUE(decodeReducedImage(fixtures::jpeg(1600, 800, solid(blue), false, broken), 96));
}

TEST(ThumbnailDecode, TakesTheSmallestLargeEnoughHeifThumbnail) {
    const RGBA green{30, 200, 60, 255};
    const Bytes withThumbnail = fixtures::heic(1024, 512, solid(green), 160);
    if (withThumbnail.empty()) GTEST_SKIP() << "no HEVC encoder";
    const auto reduced = decodeReducedImage(withThumbnail, 96);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width(), 160);
    EXPECT_EQ(reduced->height(), 80);
    EXPECT_TRUE(near(centre(*reduced), green));
    // Too small a thumbnail, or none, leaves the file to the full decode.
    EXPECT_FALSE(decodeReducedImage(withThumbnail, 200));
    EXPECT_FALSE(decodeReducedImage(fixtures::heic(256, 128, solid(green)), 96));
}

TEST(ThumbnailDecode, TakesTheSmallestLargeEnoughReducedTiffPage) {
    const RGBA full{200, 200, 200, 255};
    const RGBA small{10, 120, 240, 255};
    const RGBA smaller{240, 120, 10, 255};
    // Pages 2 to 4 are reduced copies: 200 × 100 and 100 × 50 fit, 60 × 30 is too small, 150 × 150 is
    // another picture. The smallest that fits is taken.
    const Bytes file = fixtures::tiff(800, 400, {solid(full), solid(small), solid(smaller), solid(full), solid(full)}, 8, 1,
                                      {{200, 100}, {100, 50}, {60, 30}, {150, 150}});
    const auto reduced = decodeReducedImage(file, 96);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width(), 100);
    EXPECT_EQ(reduced->height(), 50);
    EXPECT_TRUE(near(centre(*reduced), smaller));
    EXPECT_EQ(decodeReducedImage(file, 150)->width(), 200);
    EXPECT_FALSE(decodeReducedImage(file, 300));
    // Ordinary pages are pages, not previews.
    EXPECT_FALSE(decodeReducedImage(fixtures::tiff(800, 400, {solid(full), solid(small)}), 96));
}

TEST(ThumbnailDecode, LeavesOtherFormatsAndDamagedDataToTheFullDecode) {
    const Bytes whole = fixtures::jpeg(400, 200, solid({1, 2, 3, 255}));
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    const std::vector<std::pair<std::string, Bytes>> refused{
        {"png", fixtures::png(400, 200, solid({1, 2, 3, 255}))},
        {"truncated jpeg", cut},
        {"jpeg signature only", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0}},
        {"empty", Bytes{}},
    };
    for (const auto& [name, data] : refused) EXPECT_FALSE(decodeReducedImage(data, 96)) << name;
}

}  // namespace
}  // namespace mirelo
