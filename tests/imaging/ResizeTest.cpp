// ImageProcessor.resize and the resampler: sizes, quality against known patterns, alpha, depth and properties.
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace mirelo {
namespace {

// Draws synthetic images from functions of normalised coordinates, scales them with resample or
// with ImageProcessor::resize, and reads the raw rows back. Drawing and measuring use the same
// pixel-centre sampling, so one function serves as the reference at whatever size comes out. The
// resample tests look at pixel quality alone; the resize tests wrap a bitmap as a decoded image
// and also follow its orientation, properties, frame count and original bytes.
ResizeSpec rule(ResizeMode mode, double value = 100, std::optional<std::int64_t> w = std::nullopt,
                std::optional<std::int64_t> h = std::nullopt) {
    ResizeSpec sizing;
    sizing.mode = mode;
    sizing.value = value;
    sizing.width = w;
    sizing.height = h;
    return sizing;
}

// An opaque 8-bit image whose channels follow f(x, y) in [0, 1] sampled at pixel centres.
Bitmap opaque(int w, int h, const std::function<double(double, double)>& f) {
    Bitmap b(w, h, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Centres put the samples of a 4-pixel row at 0.125, 0.375, 0.625 and 0.875. f must
            // stay within [0, 1], because the cast wraps: 1.2 would give 306 and be stored as 50.
            const auto v = static_cast<std::uint8_t>(std::lround(255 * f((x + 0.5) / w, (y + 0.5) / h)));
            std::uint8_t* p = b.row(y) + 4 * x;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return b;
}

// Stands for a one-frame PNG without original bytes. The bitmap is taken by value, so a caller
// that passes a named one can use it again.
DecodedImage decoded(Bitmap b, PropertyMap props = {}) {
    return DecodedImage{std::move(b), std::move(props), ImageFormat::png, 1, std::nullopt};
}

// Reads just the first byte of each 4-byte pixel, which is enough because opaque() writes the same
// value to all three colours. The bitmap must be 8-bit with four channels and not empty, or the
// division has no meaning.
double meanError(const Bitmap& b, const std::function<double(double, double)>& f) {
    double sum = 0;
    for (std::int64_t y = 0; y < b.height(); ++y)
        for (std::int64_t x = 0; x < b.width(); ++x)
            sum += std::fabs(b.row(y)[4 * x] - 255 * f((x + 0.5) / b.width(), (y + 0.5) / b.height()));
    return sum / static_cast<double>(b.width() * b.height());
}

TEST(Resample, SmoothPatternSurvivesDownAndUpScaling) {
    // The wave stays between 0.1 and 0.9, so slight overshoot from a filter is not hidden by
    // clipping at 0 or 255.
    auto wave = [](double u, double v) { return 0.5 + 0.4 * std::sin(2 * std::numbers::pi * u) * std::cos(std::numbers::pi * v); };
    const Bitmap big = opaque(400, 300, wave);
    const Bitmap down = resample(big, 100, 75, {0, 0, 100, 75});
    // The bound also catches misplaced sampling: a horizontal shift of half a pixel at this width
    // would by itself give a mean error of about 1.3.
    EXPECT_LT(meanError(down, wave), 1.0);
    const Bitmap small = opaque(50, 40, wave);
    const Bitmap up = resample(small, 200, 160, {0, 0, 200, 160});
    EXPECT_LT(meanError(up, wave), 1.5);
}

TEST(Resample, FineDetailAveragesInsteadOfAliasing) {
    const Bitmap checker = opaque(300, 300, [](double u, double v) {
        return (static_cast<int>(u * 300) + static_cast<int>(v * 300)) % 2 ? 1.0 : 0.0;
    });
    // Each output pixel covers about 4.3 source pixels per axis, so proper averaging lands near
    // 127.5, while picking single pixels would give 0 or 255. The samples start at 5 to stay clear
    // of the borders.
    const Bitmap down = resample(checker, 70, 70, {0, 0, 70, 70});
    for (std::int64_t y = 5; y < 65; y += 7)
        for (std::int64_t x = 5; x < 65; x += 7) EXPECT_NEAR(down.row(y)[4 * x], 127.5, 6) << x << "," << y;
}

TEST(Resample, PremultipliedEdgesKeepTheirColour) {
    // An opaque green disc on transparency: straight colour at the soft edge must stay green.
    Bitmap b(64, 64, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    // Inside radius 20 only green and alpha are set; the pixels left as constructed serve as the
    // transparent surroundings.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if ((x - 32) * (x - 32) + (y - 32) * (y - 32) < 400) b.row(y)[4 * x + 1] = b.row(y)[4 * x + 3] = 255;
    const Bitmap down = resample(b, 23, 23, {0, 0, 23, 23});
    int edges = 0;
    for (std::int64_t y = 0; y < 23; ++y)
        for (std::int64_t x = 0; x < 23; ++x) {
            const std::uint8_t* p = down.row(y) + 4 * x;
            // Premultiplied colour may not exceed its alpha, even after filtering and rounding.
            EXPECT_LE(p[1], p[3]);
            // Only soft edge pixels are of interest. Below alpha 40 the division magnifies
            // rounding too much: at 40 one level already becomes 255 / 40, about 6.4, just inside
            // the tolerance of 8.
            if (p[3] < 40 || p[3] > 215) continue;
            ++edges;
            EXPECT_NEAR(255.0 * p[1] / p[3], 255, 8);
            EXPECT_LE(p[0], 2);
        }
    // Without this the loop could pass having checked no edge pixel.
    EXPECT_GT(edges, 4);
}

TEST(Resample, SixteenBitsStaySixteen) {
    Bitmap b(40, 30, PixelLayout::rgba16Premultiplied, ColorSpace::sRGB());
    for (std::int64_t y = 0; y < 30; ++y) {
        auto* p = reinterpret_cast<std::uint16_t*>(b.row(y));
        // These values expose a detour through 8 bits: 7 would become 0, and 0x1234 (4660) would
        // return as 18 × 257 = 4626.
        for (int x = 0; x < 40; ++x) p[4 * x] = 0x1234, p[4 * x + 1] = 0x8001, p[4 * x + 2] = 7, p[4 * x + 3] = 0xFFFF;
    }
    for (auto [w, h] : {std::pair{13, 9}, std::pair{97, 71}}) {
        const Bitmap out = resample(b, w, h, {0, 0, static_cast<double>(w), static_cast<double>(h)});
        // Fatal, because the cast below reads the row as 16-bit samples.
        ASSERT_EQ(out.layout(), PixelLayout::rgba16Premultiplied);
        const auto* p = reinterpret_cast<const std::uint16_t*>(out.row(h / 2)) + 4 * (w / 2);
        EXPECT_NEAR(p[0], 0x1234, 1);
        EXPECT_NEAR(p[1], 0x8001, 1);
        EXPECT_NEAR(p[2], 7, 1);
        EXPECT_EQ(p[3], 0xFFFF);
    }
}

TEST(Resize, ContainLeavesTransparentBandsAndCoverCrops) {
    const Bitmap wide = opaque(200, 100, [](double u, double) { return u; });
    auto contain = ImageProcessor::resize(decoded(wide), rule(ResizeMode::dimensions, 0, 100, 100), ResizeFit::contain, false);
    const Bitmap& c = contain.image.image;
    ASSERT_EQ(c.width(), 100);
    ASSERT_EQ(c.height(), 100);
    // The picture becomes 100 × 50 at y = 25, so it fills rows 25 to 74. Rows 10 and 89 lie in the
    // bands, and row 25, the first painted one, must already be fully opaque.
    EXPECT_EQ(c.row(10)[4 * 50 + 3], 0);
    EXPECT_EQ(c.row(89)[4 * 50 + 3], 0);
    EXPECT_EQ(c.row(50)[4 * 50 + 3], 255);
    EXPECT_EQ(c.row(25)[4 * 50 + 3], 255);

    auto cover = ImageProcessor::resize(decoded(wide), rule(ResizeMode::dimensions, 0, 100, 100), ResizeFit::cover, false);
    const Bitmap& k = cover.image.image;
    // The centre crop shows the middle half of the ramp: from about 0.25 to 0.75.
    EXPECT_NEAR(k.row(50)[0], 255 * 0.25, 4);
    EXPECT_NEAR(k.row(50)[4 * 99], 255 * 0.75, 4);
    EXPECT_EQ(k.row(0)[3], 255);
}

TEST(Resize, OriginalAndKeptSizesReturnTheImageItself) {
    Bitmap b = opaque(30, 20, [](double, double) { return 0.5; });
    DecodedImage gif{b, {{"Custom", std::int64_t{1}}}, ImageFormat::gif, 4, ByteString{1, 2}};
    auto same = ImageProcessor::resize(gif, rule(ResizeMode::original), ResizeFit::cover, false);
    // A request for the original size is met in full, so it does not count as kept; the refused
    // 200 % enlargement below does.
    EXPECT_FALSE(same.kept);
    EXPECT_EQ(same.image.frameCount, 4);
    EXPECT_EQ(same.image.originalData, (ByteString{1, 2}));
    auto kept = ImageProcessor::resize(gif, rule(ResizeMode::scale, 200), ResizeFit::cover, false);
    EXPECT_TRUE(kept.kept);
    EXPECT_EQ(kept.image.image.width(), 30);
    EXPECT_EQ(kept.image.frameCount, 4);

    // New pixels make the result a single still: the frame count falls to 1 and the original bytes
    // are dropped, since they no longer match. The size properties follow to 60 × 40, while
    // unrelated ones survive.
    auto up = ImageProcessor::resize(gif, rule(ResizeMode::scale, 200), ResizeFit::cover, true);
    EXPECT_FALSE(up.kept);
    EXPECT_EQ(up.image.image.width(), 60);
    EXPECT_EQ(up.image.frameCount, 1);
    EXPECT_FALSE(up.image.originalData);
    EXPECT_EQ(up.image.format, ImageFormat::gif);
    EXPECT_EQ(numberAt(up.image.properties, property::pixelWidth), 60);
    const PropertyMap exif = subDictionary(up.image.properties, property::exifDictionary);
    EXPECT_EQ(numberAt(exif, property::exifPixelXDimension), 60);
    EXPECT_EQ(numberAt(exif, property::exifPixelYDimension), 40);
    EXPECT_EQ(numberAt(up.image.properties, "Custom"), 1);
}

TEST(Resize, OrientationIsAppliedBeforeTheRule) {
    Bitmap b(400, 300, PixelLayout::rgbx8, ColorSpace::sRGB());
    // Orientation 6 shows the stored 400 × 300 as 300 × 400, so width 150 gives height 200.
    // Applying the rule first would end near 113 × 150. The tag must then read 1, or a viewer
    // would turn the image again.
    auto result = ImageProcessor::resize(decoded(std::move(b), {{std::string(property::orientation), std::int64_t{6}}}),
                                         rule(ResizeMode::width, 150), ResizeFit::cover, false);
    EXPECT_EQ(result.image.image.width(), 150);
    EXPECT_EQ(result.image.image.height(), 200);
    EXPECT_EQ(result.image.orientation(), 1);
}

TEST(Resize, GreyComesOutAsRGBAndDeepStaysDeep) {
    Bitmap grey(20, 20, PixelLayout::grey8, ColorSpace::deviceGray());
    // grey8 has one byte per pixel, so filling the bytes sets every pixel to 200. The tolerance of
    // 2 below leaves room for the colour conversion.
    std::fill(grey.mutableData().begin(), grey.mutableData().end(), 200);
    auto g = ImageProcessor::resize(decoded(std::move(grey)), rule(ResizeMode::scale, 50), ResizeFit::cover, false);
    EXPECT_EQ(g.image.image.layout(), PixelLayout::rgba8Premultiplied);
    EXPECT_EQ(g.image.image.colorSpace().model(), ColorSpace::Model::rgb);
    EXPECT_NEAR(g.image.image.row(5)[4 * 5], 200, 2);
    EXPECT_NEAR(g.image.image.row(5)[4 * 5 + 2], 200, 2);

    Bitmap deep(20, 20, PixelLayout::rgba16Premultiplied, ColorSpace::sRGB());
    auto d = ImageProcessor::resize(decoded(std::move(deep)), rule(ResizeMode::scale, 50), ResizeFit::cover, false);
    EXPECT_EQ(d.image.image.layout(), PixelLayout::rgba16Premultiplied);
}

}  // namespace
}  // namespace mirelo
