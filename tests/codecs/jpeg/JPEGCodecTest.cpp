// JPEG outputs of decoded images: matte, orientation, profile and the EXIF copy, read back with our image source.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "IccProfiles.h"
#include "mirelo/codecs/JPEGCodec.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/ImageSource.h"

namespace mirelo {
namespace {

// A premultiplied image: opaque gradient on the left half, fully transparent on the right.
DecodedImage halfTransparent(std::int64_t width, std::int64_t height, std::int64_t orientation = 1,
                             ColorSpace space = ColorSpace::sRGB()) {
    // The loop writes only x < width / 2, so the tests depend on a new bitmap starting as zero
    // bytes: those give the right half its alpha of 0.
    Bitmap bitmap(width, height, PixelLayout::rgba8Premultiplied, std::move(space));
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width / 2; ++x) {
            std::uint8_t* p = bitmap.row(y) + 4 * x;
            // Red, green and blue differ on purpose, which makes this a colour image for the
            // one-component test. Green is a constant 90, so a check on it holds anywhere in the
            // opaque half. With alpha 255 the premultiplied and plain values are the same.
            p[0] = static_cast<std::uint8_t>(40 + x), p[1] = 90, p[2] = static_cast<std::uint8_t>(200 - y), p[3] = 255;
        }
    PropertyMap properties;
    // Orientation is only recorded here and the pixels are not turned: 30 × 20 with orientation 6
    // is stored as 30 × 20 but displays as 20 × 30.
    properties[std::string(property::orientation)] = orientation;
    properties[std::string(property::pixelWidth)] = width;
    properties[std::string(property::pixelHeight)] = height;
    return DecodedImage{std::move(bitmap), std::move(properties), ImageFormat::png, 1, std::nullopt};
}

// Which of the two application segments were found ahead of the scan data.
struct Segments {
    bool exif = false;
    bool icc = false;
};

Segments segmentsOf(const ByteString& jpeg) {
    Segments s;
    // Starts at 2 to skip the start-of-image marker and stops at start of scan (0xDA), after which
    // entropy-coded data follows and segment lengths no longer lead from marker to marker.
    for (std::size_t p = 2; p + 4 <= jpeg.size() && jpeg[p] == 0xFF && jpeg[p + 1] != 0xDA;) {
        // Big-endian, and it counts its own two bytes: 00 10 means 16, so 14 bytes of payload
        // follow.
        const std::size_t length = (std::size_t{jpeg[p + 2]} << 8) | jpeg[p + 3];
        // Eleven bytes are just enough for "ICC_PROFILE" and more than the five needed for the
        // Exif signature.
        const std::string head(jpeg.begin() + p + 4, jpeg.begin() + p + 4 + std::min<std::size_t>(length - 2, 11));
        // The explicit length 5 keeps the zero byte in the string. The signature has to be checked
        // because XMP packets use the same APP1 marker.
        if (jpeg[p + 1] == 0xE1 && head.rfind(std::string("Exif\0", 5), 0) == 0) s.exif = true;
        if (jpeg[p + 1] == 0xE2 && head == "ICC_PROFILE") s.icc = true;
        // The length leaves out the two marker bytes, hence the extra 2.
        p += 2 + length;
    }
    return s;
}

// The pixel read back as sRGB red, green, blue.
std::array<int, 3> pixelAt(const Bitmap& image, std::int64_t x, std::int64_t y) {
    // One layout and one colour space let callers compare numbers directly, whether the file came
    // back as grey, RGB or with a wide-gamut profile.
    const Bitmap rgba = converted(image, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    const std::uint8_t* p = rgba.row(y) + 4 * x;
    return {p[0], p[1], p[2]};
}

TEST(JPEGCodec, TransparencyTakesTheMatteColour) {
    struct Case {
        const char* matte;
        std::array<int, 3> expected;
    };
    // "zz" is not hexadecimal and falls back to white, so a bad setting still gives an image.
    const Case cases[] = {{"FFFFFF", {255, 255, 255}}, {"zz", {255, 255, 255}}, {"000000", {0, 0, 0}},
                          {"00FF00", {0, 255, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matte);
        const ByteString jpeg = JPEGCodec::encode(halfTransparent(32, 16), Quality::highest, false, c.matte);
        const auto source = ImageSource::create(jpeg);
        ASSERT_TRUE(source);
        // x = 28 is in the transparent half and x = 4 in the opaque one. Both lie in 8 × 8 blocks
        // that do not touch the edge at x = 16, so compression errors from that edge stay out of
        // the samples.
        const auto pixel = pixelAt(source->image(0), 28, 8);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pixel[i], c.expected[i], 3);
        // The opaque half is untouched by the matte.
        const auto opaque = pixelAt(source->image(0), 4, 8);
        EXPECT_NEAR(opaque[1], 90, 4);
    }
}

TEST(JPEGCodec, MatteIsAnSRGBColourWhateverTheWorkingSpace) {
    // Under a wide-gamut profile the same numbers mean a more saturated colour, so the matte is converted first.
    const ColorSpace adobeLike = *ColorSpace::fromICC(testing::rgbProfile(testing::adobeRGBPrimaries, 2.2));
    // C04020 is needed beside pure green: wide-gamut green lies outside sRGB and can clip to (0,
    // 255, 0) when read back, which would hide a matte that was not converted.
    const std::pair<const char*, std::array<int, 3>> cases[] = {{"00FF00", {0, 255, 0}}, {"C04020", {192, 64, 32}}};
    for (const auto& [matte, expected] : cases) {
        SCOPED_TRACE(matte);
        const ByteString jpeg = JPEGCodec::encode(halfTransparent(32, 16, 1, adobeLike), Quality::highest, false, matte);
        const auto source = ImageSource::create(jpeg);
        ASSERT_TRUE(source);
        // Proves that the file kept the wide profile. Otherwise an encoder that turned the whole
        // image into sRGB would pass the pixel check as well.
        ASSERT_FALSE(source->image(0).colorSpace() == ColorSpace::sRGB());
        const auto pixel = pixelAt(source->image(0), 28, 8);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pixel[i], expected[i], 4) << "channel " << i;
    }
    // sRGB green lies well inside the wider gamut: stored in the file's own space it has a good share of red,
    // where the unconverted matte (0, 255, 0) would be the wide space's own, more saturated green.
    const ByteString green = JPEGCodec::encode(halfTransparent(32, 16, 1, adobeLike), Quality::highest, false, "00FF00");
    const Bitmap stored = ImageSource::create(green)->image(0);
    // Converting to the bitmap's own colour space changes the layout but not the colour numbers,
    // so this reads red as stored at x = 28.
    EXPECT_GT(converted(stored, PixelLayout::rgba8Premultiplied, stored.colorSpace()).row(8)[28 * 4], 100);
}

// Components of the first frame header, 0 when there is none.
int componentCount(const ByteString& jpeg) {
    // Ten bytes must remain because the component count sits at offset 9: marker 2, length 2,
    // precision 1, height 2, width 2.
    for (std::size_t p = 2; p + 10 <= jpeg.size() && jpeg[p] == 0xFF;) {
        const std::uint8_t marker = jpeg[p + 1];
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // conditioning), which must be skipped like other segments.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return jpeg[p + 9];
        p += 2 + ((std::size_t{jpeg[p + 2]} << 8) | jpeg[p + 3]);
    }
    return 0;
}

DecodedImage greyRamp(std::int64_t width, std::int64_t height) {
    Bitmap bitmap(width, height, PixelLayout::grey8, ColorSpace::deviceGray());
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) bitmap.row(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
    return DecodedImage{std::move(bitmap), {}, ImageFormat::jpeg, 1, std::nullopt};
}

// A grey image stays one component, whether it comes as grey samples, as neutral RGB (a grey source resized
// in sRGB) or with transparency on a grey matte; a colour matte or colour pixels make it three.
TEST(JPEGCodec, GreyImagesStayOneComponent) {
    const ByteString grey = JPEGCodec::encode(greyRamp(40, 24), Quality::balanced, true, "FFFFFF");
    EXPECT_EQ(componentCount(grey), 1);
    const auto read = ImageSource::create(grey);
    ASSERT_TRUE(read);
    const Bitmap back = read->image(0);
    EXPECT_EQ(back.layout(), PixelLayout::grey8);
    EXPECT_NEAR(back.row(10)[20], 20 * 7 + 10, 3);

    Bitmap neutral(16, 16, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    for (std::int64_t y = 0; y < 16; ++y)
        for (std::int64_t x = 0; x < 16; ++x) {
            std::uint8_t* p = neutral.row(y) + 4 * x;
            // Opaque on the left and alpha 0 on the right, so the matte alone decides whether the
            // flattened image is still neutral.
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(16 * x), p[3] = x < 8 ? 255 : 0;
        }
    const DecodedImage neutralImage{neutral, {}, ImageFormat::png, 1, std::nullopt};
    EXPECT_EQ(componentCount(JPEGCodec::encode(neutralImage, Quality::balanced, false, "808080")), 1);
    EXPECT_EQ(componentCount(JPEGCodec::encode(neutralImage, Quality::balanced, false, "FF0000")), 3);
    EXPECT_EQ(componentCount(JPEGCodec::encode(halfTransparent(32, 16), Quality::balanced, false, "FFFFFF")), 3);
}

TEST(JPEGCodec, ProfileAlwaysAndExifOnlyWithMetadata) {
    DecodedImage image = halfTransparent(24, 12);
    // Resolution is given as general properties, not in a TIFF group, so the tags read back below
    // must come from the encoder.
    image.properties[std::string(property::dpiWidth)] = 300.0;
    image.properties[std::string(property::dpiHeight)] = 300.0;
    PropertyMap exifGroup;
    exifGroup["DateTimeOriginal"] = "2024:05:01 10:00:00";
    image.properties[std::string(property::exifDictionary)] = exifGroup;

    const ByteString plain = JPEGCodec::encode(image, Quality::balanced, false, "FFFFFF");
    EXPECT_TRUE(segmentsOf(plain).icc);
    EXPECT_FALSE(segmentsOf(plain).exif);

    const ByteString kept = JPEGCodec::encode(image, Quality::balanced, true, "FFFFFF");
    EXPECT_TRUE(segmentsOf(kept).icc);
    ASSERT_TRUE(segmentsOf(kept).exif);
    const auto source = ImageSource::create(kept);
    ASSERT_TRUE(source);
    const PropertyMap read = source->properties(0);
    const PropertyMap tiff = subDictionary(read, property::tiffDictionary);
    EXPECT_EQ(numberAt(tiff, property::tiffXResolution), 300.0);
    // Unit 2 is the inch in TIFF, which makes the 300 above dots per inch.
    EXPECT_EQ(numberAt(tiff, property::tiffResolutionUnit), 2.0);
    EXPECT_EQ(numberAt(tiff, property::tiffOrientation), 1.0);
    const PropertyMap exifRead = subDictionary(read, property::exifDictionary);
    // The source's EXIF group held no pixel size; these are the output's own 24 × 12.
    EXPECT_EQ(numberAt(exifRead, property::exifPixelXDimension), 24.0);
    EXPECT_EQ(numberAt(exifRead, property::exifPixelYDimension), 12.0);
}

TEST(JPEGCodec, WritesUprightWithOrientationOne) {
    const ByteString jpeg = JPEGCodec::encode(halfTransparent(30, 20, 6), Quality::detailed, true, "000000");
    const auto source = ImageSource::create(jpeg);
    ASSERT_TRUE(source);
    const Bitmap decoded = source->image(0);
    // Orientation 6 is a quarter turn, so the stored 30 × 20 comes out as 20 × 30.
    EXPECT_EQ(decoded.width(), 20);
    EXPECT_EQ(decoded.height(), 30);
    const PropertyMap read = source->properties(0);
    // The pixels are already turned; a tag still saying 6 would make viewers turn them again.
    EXPECT_EQ(numberAt(subDictionary(read, property::tiffDictionary), property::tiffOrientation), 1.0);
    EXPECT_EQ(numberAt(subDictionary(read, property::exifDictionary), property::exifPixelXDimension), 20.0);
}

TEST(JPEGCodec, RefusesAnEncoderQualityOutsideTheRange) {
    // The values just outside 0 to 100 at either end, passed as the optional last argument.
    for (const std::int64_t quality : {std::int64_t{101}, std::int64_t{-1}}) {
        try {
            JPEGCodec::encode(halfTransparent(8, 8), Quality::balanced, false, "FFFFFF", quality);
            // Reached only if nothing was thrown. It is non-fatal, so the other value is still
            // tried.
            ADD_FAILURE() << quality;
        } catch (const CodecError& error) {
            EXPECT_EQ(error.errorDescription(), "Encoding failed: jpegli quality");
        }
    }
    // The lower bound belongs to the range: 0 is a real quality, not a sign for "unset".
    EXPECT_FALSE(JPEGCodec::encode(halfTransparent(8, 8), Quality::balanced, false, "FFFFFF", 0).empty());
}

}  // namespace
}  // namespace mirelo
