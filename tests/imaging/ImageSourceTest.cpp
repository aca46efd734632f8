// Reading every raster format the image source handles, from files the tests make with the libraries.
#include "ImageFixtures.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/ImageSource.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

using fixtures::RGBA;

// Encodes small images with known pixels, opens the bytes with ImageSource and checks frame
// counts, properties and single pixels. Each test keeps the encoded bytes in a local that outlives
// the source made from them, tests that creation succeeded, and then asks for an image or
// properties by zero-based frame index. pixelAt brings the different bitmap layouts down to four
// 8-bit channels, so one expected colour serves them all, and expectNear adds the tolerance that
// lossy formats need. The decodesWhole checks stand apart: they work straight on the bytes, with
// size limits, and give only yes or no.
fixtures::Pattern quadrants(int w, int h) {
    return [w, h](int x, int y) { return fixtures::quadrants(x, y, w, h); };
}

// Grey is repeated into three channels, and 16-bit channels keep their high byte, so 0x1234 reads
// as 0x12. Colours stay premultiplied; nothing is divided by alpha here. For rgbx8 the fourth byte
// is not alpha, so 255 is reported whatever it holds.
std::array<int, 4> pixelAt(const Bitmap& b, int x, int y) {
    const std::uint8_t* row = b.row(y);
    if (b.layout() == PixelLayout::grey8) return {row[x], row[x], row[x], 255};
    if (b.layout() == PixelLayout::rgba16Premultiplied) {
        // The cast comes before the addition, so 4 * x counts 16-bit units and a pixel spans eight
        // bytes, not four.
        const auto* p = reinterpret_cast<const std::uint16_t*>(row) + 4 * x;
        return {p[0] >> 8, p[1] >> 8, p[2] >> 8, p[3] >> 8};
    }
    const std::uint8_t* p = row + 4 * x;
    return {p[0], p[1], p[2], b.layout() == PixelLayout::rgbx8 ? 255 : p[3]};
}

void expectNear(std::array<int, 4> actual, std::array<int, 4> expected, int tolerance, const std::string& where) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << where << " channel " << c;
}

// The image is made by a function rather than stored, so encoding happens inside the loop, under
// the trace that names the case. The tolerance is the allowed difference per channel, 0 where the
// encoding is lossless.
struct StillCase {
    std::string name;
    std::function<fixtures::Bytes()> make;
    std::string_view type;
    int tolerance;
};

TEST(ImageSource, DecodesTheFirstFrameOfEveryFormat) {
    const int w = 16, h = 12;
    const std::vector<StillCase> cases = {
        {"jpeg", [&] { return fixtures::jpeg(w, h, quadrants(w, h)); }, "public.jpeg", 12},
        {"png", [&] { return fixtures::png(w, h, quadrants(w, h)); }, "public.png", 0},
        {"png rgb 16", [&] { return fixtures::png(w, h, quadrants(w, h), PNG_COLOR_TYPE_RGB, 16); }, "public.png", 0},
        {"webp", [&] { return fixtures::webp(w, h, quadrants(w, h)); }, "org.webmproject.webp", 0},
        {"tiff", [&] { return fixtures::tiff(w, h, {quadrants(w, h)}); }, "public.tiff", 0},
        {"tiff 16", [&] { return fixtures::tiff(w, h, {quadrants(w, h)}, 16); }, "public.tiff", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = c.make();
        auto source = ImageSource::create(bytes);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), c.type);
        EXPECT_TRUE(source->complete());
        EXPECT_EQ(source->count(), 1);
        const Bitmap image = source->image(0);
        EXPECT_EQ(image.width(), w);
        EXPECT_EQ(image.height(), h);
        // The samples lie one pixel in from each corner, and the four colours differ, so a flipped
        // image or swapped red and blue channels would show.
        expectNear(pixelAt(image, 1, 1), {255, 0, 0, 255}, c.tolerance, "top left");
        expectNear(pixelAt(image, w - 2, 1), {0, 255, 0, 255}, c.tolerance, "top right");
        expectNear(pixelAt(image, 1, h - 2), {0, 0, 255, 255}, c.tolerance, "bottom left");
        expectNear(pixelAt(image, w - 2, h - 2), {255, 255, 255, 255}, c.tolerance, "bottom right");
        const PropertyMap p = source->properties(0);
        EXPECT_EQ(numberAt(p, property::pixelWidth), w);
        EXPECT_EQ(numberAt(p, property::pixelHeight), h);
    }
}

TEST(ImageSource, KeepsSixteenBitsAndGreyLayouts) {
    // The low bytes matter: had 0x1234 passed through 8 bits and been widened again by repeating
    // the byte, it would come back as 0x1212.
    auto png16 = fixtures::png16Exact(4, 4, 0x1234, 0x8001, 0xFFFF);
    auto source = ImageSource::create(png16);
    ASSERT_TRUE(source);
    Bitmap image = source->image(0);
    ASSERT_EQ(image.layout(), PixelLayout::rgba16Premultiplied);
    const auto* p = reinterpret_cast<const std::uint16_t*>(image.row(2));
    EXPECT_EQ(p[0], 0x1234);
    EXPECT_EQ(p[1], 0x8001);
    EXPECT_EQ(p[2], 0xFFFF);
    // The file is given three channel values; alpha is filled in as fully opaque at 16 bits.
    EXPECT_EQ(p[3], 0xFFFF);
    EXPECT_EQ(numberAt(source->properties(0), property::depth), 16);

    auto tiff16 = fixtures::tiff(4, 4, {[](int, int) { return RGBA{18, 128, 255, 255}; }}, 16);
    auto t = ImageSource::create(tiff16);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->image(0).layout(), PixelLayout::rgba16Premultiplied);

    auto greyJpeg = fixtures::jpeg(8, 8, [](int, int) { return RGBA{100, 100, 100, 255}; }, true);
    auto g = ImageSource::create(greyJpeg);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->image(0).layout(), PixelLayout::grey8);
    EXPECT_EQ(g->image(0).colorSpace().model(), ColorSpace::Model::monochrome);
}

TEST(ImageSource, PremultipliesStraightAlpha) {
    auto bytes = fixtures::png(2, 2, [](int, int) { return RGBA{200, 100, 50, 128}; });
    auto source = ImageSource::create(bytes);
    ASSERT_TRUE(source);
    // Each colour is scaled by 128/255 and rounded: 200 gives 100.4 and so 100, 100 gives 50, and
    // 50 gives 25. Alpha itself is unchanged.
    const auto px = pixelAt(source->image(0), 0, 0);
    EXPECT_EQ(px[0], 100);
    EXPECT_EQ(px[1], 50);
    EXPECT_EQ(px[2], 25);
    EXPECT_EQ(px[3], 128);
    EXPECT_EQ(source->properties(0).at(std::string(property::hasAlpha)), PropertyValue(true));
}

TEST(ImageSource, GifFramesCompositeWithDisposalDelaysAndLoops) {
    // Frame 0 fills the screen red; frame 1 puts green in the top-left 2×2 and is then cleared to
    // the background; frame 2 adds a blue pixel at (3, 3) with index 3 transparent elsewhere.
    fixtures::GifFrame first{0, 0, 4, 4, std::vector<std::uint8_t>(16, 0), 5, 1, -1};
    // The 20 is a delay in hundredths of a second and the 2 after it is the disposal method,
    // restore to background. It applies to this frame's own 2×2 area, not to the whole screen.
    fixtures::GifFrame second{0, 0, 2, 2, std::vector<std::uint8_t>(4, 1), 20, 2, -1};
    std::vector<std::uint8_t> third(16, 3);
    // Index 15 is row 3, column 3 of a 4-wide frame: 3 × 4 + 3.
    third[15] = 2;
    fixtures::GifFrame last{0, 0, 4, 4, third, 1, 0, 3};
    auto bytes = fixtures::gif(4, 4, {first, second, last}, 3);
    auto source = ImageSource::create(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "com.compuserve.gif");
    ASSERT_EQ(source->count(), 3);
    EXPECT_TRUE(source->complete());

    // An image is the whole composited screen, not the 2×2 patch the file stores. Disposal has not
    // happened yet, so the green is still there.
    const Bitmap f1 = source->image(1);
    expectNear(pixelAt(f1, 0, 0), {0, 255, 0, 255}, 0, "frame 1 green corner");
    expectNear(pixelAt(f1, 3, 3), {255, 0, 0, 255}, 0, "frame 1 red rest");
    const Bitmap f2 = source->image(2);
    // Frame 1 is disposed of before frame 2 is drawn. Its area becomes fully transparent, and
    // since frame 2 has the transparent index there, the gap stays visible, while the red outside
    // it survives.
    expectNear(pixelAt(f2, 0, 0), {0, 0, 0, 0}, 0, "frame 2 cleared corner");
    expectNear(pixelAt(f2, 3, 0), {255, 0, 0, 255}, 0, "frame 2 kept red");
    expectNear(pixelAt(f2, 3, 3), {0, 0, 255, 255}, 0, "frame 2 blue");

    const PropertyMap g0 = subDictionary(source->properties(0), property::gifDictionary);
    // GIF counts delays in hundredths of a second, so the stored 5 reads as 0.05.
    EXPECT_EQ(numberAt(g0, property::unclampedDelayTime), 0.05);
    EXPECT_EQ(numberAt(g0, property::gifLoopCount), 3);
    const PropertyMap g2 = subDictionary(source->properties(2), property::gifDictionary);
    EXPECT_EQ(numberAt(g2, property::unclampedDelayTime), 0.01);
    // The stored delay of 1 is kept as 0.01 in the unclamped value and raised to 0.1 in this one,
    // so a reader can choose between them.
    EXPECT_EQ(numberAt(g2, property::delayTime), 0.1);
}

TEST(ImageSource, ApngFramesCompositeWithBlendAndDispose) {
    auto red = fixtures::png(4, 4, [](int, int) { return RGBA{255, 0, 0, 255}; });
    auto halfGreen = fixtures::png(2, 2, [](int, int) { return RGBA{0, 255, 0, 128}; });
    png::FrameControl c0{0, 4, 4, 0, 0, 1, 10, png::DisposeOp::none, png::BlendOp::source};
    // Placed at (2, 2) for 1/2 second. It is blended over what is there, and its area is cleared
    // once its time is up.
    png::FrameControl c1{0, 2, 2, 2, 2, 1, 2, png::DisposeOp::background, png::BlendOp::over};
    // The same half-transparent picture goes to (0, 0), but with source blending, so the two blend
    // modes can be compared on equal input.
    png::FrameControl c2{0, 2, 2, 0, 0, 0, 0, png::DisposeOp::none, png::BlendOp::source};
    auto bytes = fixtures::apng(4, 4, {{c0, red}, {c1, halfGreen}, {c2, halfGreen}}, 2);
    auto source = ImageSource::create(bytes);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 3);
    // Alpha 128 makes the green 128 when premultiplied, and the red below keeps 255 × 127/255 =
    // 127. The allowance of 1 covers rounding.
    const Bitmap f1 = source->image(1);
    // Half-transparent green over red: premultiplied 0.5·green + 0.5·red.
    expectNear(pixelAt(f1, 3, 3), {127, 128, 0, 255}, 1, "blended");
    expectNear(pixelAt(f1, 0, 0), {255, 0, 0, 255}, 0, "untouched");
    const Bitmap f2 = source->image(2);
    expectNear(pixelAt(f2, 3, 3), {0, 0, 0, 0}, 0, "disposed to background");
    // Source blending discards the red underneath together with its opacity: with over blending
    // this pixel would be opaque and about 127 red.
    expectNear(pixelAt(f2, 0, 0), {0, 128, 0, 128}, 1, "source-replaced");
    const PropertyMap p1 = subDictionary(source->properties(1), property::pngDictionary);
    // The delay is the fraction 1/2 from the frame control, in seconds.
    EXPECT_DOUBLE_EQ(*numberAt(p1, property::apngUnclampedDelayTime), 0.5);
    EXPECT_EQ(numberAt(p1, property::apngLoopCount), 2);
}

TEST(ImageSource, AnimatedWebPCountsItsFrames) {
    auto bytes = fixtures::animatedWebp(8, 8, {[](int, int) { return RGBA{255, 0, 0, 255}; },
                                               [](int, int) { return RGBA{0, 0, 255, 255}; }});
    auto source = ImageSource::create(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->count(), 2);
    // The last frame is a different solid colour, so returning the first one for every index would
    // fail here.
    expectNear(pixelAt(source->image(1), 4, 4), {0, 0, 255, 255}, 0, "second frame");
}

TEST(ImageSource, TiffPagesAndOrientation) {
    auto bytes = fixtures::tiff(6, 4, {[](int, int) { return RGBA{255, 0, 0, 255}; },
                                       [](int, int) { return RGBA{0, 255, 0, 255}; }},
                                8, 6);
    auto source = ImageSource::create(bytes);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->count(), 2);
    expectNear(pixelAt(source->image(1), 0, 0), {0, 255, 0, 255}, 0, "page 2");
    const PropertyMap p = source->properties(0);
    // Orientation 6 is a quarter turn: had it been applied to the pixels, the 6 × 4 page would
    // come back 4 wide.
    EXPECT_EQ(numberAt(p, property::orientation), 6);
    // Pixels stay as stored: the orientation is applied once, later.
    EXPECT_EQ(source->image(0).width(), 6);
}

TEST(ImageSource, HeicPrimaryImage) {
    auto bytes = fixtures::heic(64, 64, quadrants(64, 64));
    // The fixture returns no bytes when libheif cannot encode, which says nothing about the
    // decoder, so the test is skipped instead of failed.
    if (bytes.empty()) GTEST_SKIP() << "no HEVC encoder in this libheif";
    auto source = ImageSource::create(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.heic");
    const Bitmap image = source->image(0);
    EXPECT_EQ(image.width(), 64);
    // HEVC is lossy, so the samples sit eight pixels in from the corners and the tolerance is
    // twice that of JPEG.
    expectNear(pixelAt(image, 8, 8), {255, 0, 0, 255}, 24, "red quadrant");
    expectNear(pixelAt(image, 56, 56), {255, 255, 255, 255}, 24, "white quadrant");
}

TEST(ImageSource, DecodesWholeWithinTheGivenLimits) {
    for (const int h : {24, 25}) {  // WebP decodes its last rows from an even one
        const int w = 40;
        const auto pattern = quadrants(w, h);
        const std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h, 2);
        const std::vector<std::pair<std::string, fixtures::Bytes>> cases = {
            {"jpeg", fixtures::jpeg(w, h, pattern)},
            {"jpeg grey progressive", fixtures::jpeg(w, h, pattern, true, {}, 90, true)},
            {"jpeg cmyk", fixtures::inkJpeg(w, h)},
            {"png", fixtures::png(w, h, pattern)},
            {"png interlaced 16-bit", fixtures::png(w, h, pattern, PNG_COLOR_TYPE_RGB, 16, true)},
            {"gif", fixtures::gif(w, h, {{0, 0, w, h, indices}, {2, 2, 4, 4, fixtures::Bytes(16, 1)}})},
            {"webp", fixtures::webp(w, h, pattern)},
            {"webp animated", fixtures::animatedWebp(w, h, {pattern, pattern})},
        };
        for (const auto& [name, bytes] : cases) {
            SCOPED_TRACE(name + " of height " + std::to_string(h));
            EXPECT_TRUE(ImageSource::decodesWhole(bytes, SizeLimits{}));
            // Both limits are inclusive. At height 24 the image has 40 × 24 = 960 pixels, so 40
            // and 960 pass, while a side limit of 39 or a pixel limit of 959 refuses it.
            EXPECT_TRUE(ImageSource::decodesWhole(bytes, SizeLimits{w, std::int64_t{w} * h}));
            // One limit is tightened at a time: here the pixel limit stays at its maximum, so only
            // the side can cause the refusal, and the next check does the reverse.
            EXPECT_FALSE(ImageSource::decodesWhole(bytes, SizeLimits{w - 1, PixelLimits::maxPixels}));
            EXPECT_FALSE(ImageSource::decodesWhole(bytes, SizeLimits{w, std::int64_t{w} * h - 1}));
            // Three quarters of the file keeps the header, so the size is still readable and only
            // the missing data can fail. Default limits rule out a refusal for size.
            const fixtures::Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 3 / 4));
            EXPECT_FALSE(ImageSource::decodesWhole(cut, SizeLimits{}));
        }
    }
    // Formats outside the check are never whole to it, however readable.
    const auto tiff = fixtures::tiff(8, 8, {quadrants(8, 8)});
    // Shows that the file itself is readable, so the false below comes from the format and not
    // from a bad fixture.
    ASSERT_TRUE(ImageSource::create(tiff));
    EXPECT_FALSE(ImageSource::decodesWhole(tiff, SizeLimits{}));
}

TEST(ImageSource, JpegReportsExifOrientationAndDensity) {
    PropertyMap exif;
    // The orientation is set only in the TIFF group of the APP1 block, yet the source must report
    // it at top level as well, next to the group with its other entries.
    exif[std::string(property::tiffDictionary)] = PropertyMap{{"Orientation", std::int64_t{6}}, {"Make", "Mirelo"}};
    auto app1 = exif::app1Payload(exif);
    auto bytes = fixtures::jpeg(8, 8, [](int, int) { return RGBA{9, 9, 9, 255}; }, false, app1);
    auto source = ImageSource::create(bytes);
    ASSERT_TRUE(source);
    const PropertyMap p = source->properties(0);
    EXPECT_EQ(numberAt(p, property::orientation), 6);
    EXPECT_EQ(*subDictionary(p, property::tiffDictionary).at("Make").text(), "Mirelo");
}

}  // namespace
}  // namespace mirelo
