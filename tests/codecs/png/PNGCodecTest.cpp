// The PNG output path end to end: writing from frames, trimming given files, the optimiser and sRGB marking.
#include "mirelo/codecs/PNGCodec.h"

#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/PNGWriter.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/PNGChunks.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace mirelo {
namespace {

// Drives PNG output from decoded frames and from given PNG files, and inspects the bytes that come
// out. Most tests wrap a synthetic bitmap with imageOf, call PNGCodec::encodePNG with or without a
// source file, and then list chunks, read the header or decode the result. The last tests call
// pngwrite::writePNG directly, which shows the colour type the writer picks before any optimiser
// has run. Expected failures are checked through CodecError and its text.
Bitmap gradient(std::int64_t width, std::int64_t height, ColorSpace space) {
    Bitmap bitmap(width, height, PixelLayout::rgba8Premultiplied, std::move(space));
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.row(y) + x * 4;
            // At 64 pixels a side the largest values are 63 * 4 = 252 and (63 + 63) * 2 = 252, so
            // nothing wraps around. A larger bitmap would. Alpha is full, so premultiplied and
            // plain samples are equal.
            p[0] = std::uint8_t(x * 4);
            p[1] = std::uint8_t(y * 4);
            p[2] = std::uint8_t((x + y) * 2);
            p[3] = 255;
        }
    return bitmap;
}

// The frame count is only a number here: with 2 there is still a single bitmap.
DecodedImage imageOf(Bitmap bitmap, std::int64_t frames = 1) {
    return DecodedImage{std::move(bitmap), {}, ImageFormat::png, frames, std::nullopt};
}

// Builds a wide-gamut RGB profile from its white point and primaries, with a plain gamma of 2.2,
// so that tests have a colour space that is not sRGB.
ColorSpace displayP3() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    // All three channels share one curve, which is why it is freed once, after the profile is
    // closed.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size; the second one fills it.
    cmsSaveProfileToMem(profile, nullptr, &size);
    ByteString bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return *ColorSpace::fromICC(bytes);
}

std::vector<std::string> chunkNames(const ByteString& file) {
    std::vector<std::string> names;
    png::ChunkReader reader(file);
    while (auto chunk = reader.next()) names.push_back(png::chunkName(chunk->type));
    return names;
}

bool hasChunk(const ByteString& file, const char* name) {
    const auto names = chunkNames(file);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A PNG of the gradient with metadata chunks spliced in after IHDR.
ByteString pngWithMetadata() {
    const ByteString plain = pngwrite::writePNG(gradient(64, 64, ColorSpace::sRGB()), {});
    // Copies the signature and IHDR. The metadata goes in next and the rest of the file follows,
    // so IHDR stays first as PNG requires.
    ByteString out(plain.begin(), plain.begin() + png::afterHeaderOffset);
    const std::string text = "Comment\0hello";
    png::appendChunk(out, png::chunkType("tEXt"), ByteString(text.begin(), text.end()));
    png::appendChunk(out, png::chunkType("tIME"), ByteString{0x07, 0xE8, 1, 2, 3, 4, 5});
    // A minimal big-endian TIFF header: the number 42, a directory at offset 8, and a directory
    // with zero entries.
    png::appendChunk(out, png::chunkType("eXIf"), ByteString{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0});
    // 0x0B13 is 2835 pixels per metre, or about 72 per inch.
    png::appendChunk(out, png::chunkType("pHYs"), ByteString{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1});
    out.insert(out.end(), plain.begin() + png::afterHeaderOffset, plain.end());
    return out;
}

TEST(PNGCodec, FrameIsWrittenOptimisedAndDecodesToTheSamePixels) {
    const DecodedImage image = imageOf(gradient(64, 64, ColorSpace::sRGB()));
    const ByteString out = PNGCodec::encodePNG(image, Quality::highest, false);
    ASSERT_TRUE(ImageCodec::completePNG(out));
    const auto source = ImageSource::create(out);
    ASSERT_TRUE(source);
    const Bitmap decoded = source->image(0);
    ASSERT_EQ(decoded.width(), 64);
    ASSERT_EQ(decoded.height(), 64);
    int worst = 0;
    for (std::int64_t y = 0; y < 64; ++y)
        for (std::int64_t x = 0; x < 64 * 4; ++x)
            worst = std::max(worst, std::abs(int(decoded.row(y)[x]) - int(image.image.row(y)[x])));
    // The optimiser may shift colours slightly even at the highest quality, so each sample may be
    // off by up to 8.
    EXPECT_LE(worst, 8);
}

TEST(PNGCodec, SRGBFrameIsMarkedAtOffset33AndOtherSpacesAreNot) {
    const ByteString srgb = PNGCodec::encodePNG(imageOf(gradient(64, 64, ColorSpace::sRGB())), Quality::balanced, false);
    // The mark takes 13 bytes from offset 33, so the file must reach at least 46 before the type
    // is read.
    ASSERT_GE(srgb.size(), 46u);
    // The type name follows the four length bytes, so it sits at 37 to 40.
    EXPECT_EQ(std::string(srgb.begin() + 37, srgb.begin() + 41), "sRGB");

    const ByteString p3 = PNGCodec::encodePNG(imageOf(gradient(64, 64, displayP3())), Quality::balanced, false);
    EXPECT_FALSE(hasChunk(p3, "sRGB"));
}

TEST(PNGCodec, GivenPNGWithoutMetadataLosesTextTimeAndExif) {
    const ByteString source = pngWithMetadata();
    // The frame holds the same gradient as the source file, so the two arguments agree about the
    // picture.
    const ByteString out = PNGCodec::encodePNG(imageOf(gradient(64, 64, ColorSpace::sRGB())), Quality::highest, false,
                                               source);
    EXPECT_FALSE(hasChunk(out, "tEXt"));
    EXPECT_FALSE(hasChunk(out, "tIME"));
    EXPECT_FALSE(hasChunk(out, "eXIf"));
    EXPECT_LE(out.size(), source.size());
}

TEST(PNGCodec, GivenPNGIsNeverMadeLarger) {
    const DecodedImage image = imageOf(gradient(64, 64, ColorSpace::sRGB()));
    // The first output is the input of the second pass. It has been optimised once, so there is
    // little left to gain, and the result still must not grow with either metadata setting.
    const ByteString once = PNGCodec::encodePNG(image, Quality::highest, false);
    for (bool keep : {false, true}) {
        const ByteString twice = PNGCodec::encodePNG(image, Quality::highest, keep, once);
        EXPECT_LE(twice.size(), once.size()) << "keepMetadata " << keep;
        EXPECT_TRUE(ImageCodec::completePNG(twice));
    }
}

TEST(PNGCodec, OverlongLastChunkIsInvalidOnlyWhenTrimmed) {
    ByteString broken = pngWithMetadata();
    // IEND takes the last 12 bytes, so this is the lowest byte of its length. Five bytes of data
    // and a CRC would need nine bytes after the type, but only four are left.
    broken[broken.size() - 9] = 5;  // IEND claims 5 bytes of data that are not there
    const DecodedImage image = imageOf(gradient(64, 64, ColorSpace::sRGB()));
    try {
        PNGCodec::encodePNG(image, Quality::balanced, false, broken);
        FAIL() << "a truncated chunk was accepted";
    } catch (const CodecError& error) {
        EXPECT_EQ(error.errorDescription(), "Invalid or incomplete image");
    }
    // With metadata kept the file goes to the optimiser as it is, which decides for itself.
    try {
        PNGCodec::encodePNG(image, Quality::balanced, true, broken);
    } catch (const CodecError& error) {
        // Accepting the file is fine as well, so nothing fails when no exception comes. Only the
        // error of the trimming step is ruled out.
        EXPECT_NE(error.kind(), CodecError::Kind::invalidInput);
    }
}

TEST(PNGCodec, NotAPNGFailsInTheOptimiser) {
    const ByteString junk(100, 0x42);
    try {
        // Metadata is kept, so the junk is not trimmed first and the error has to come from the
        // optimiser.
        PNGCodec::encodePNG(imageOf(gradient(8, 8, ColorSpace::sRGB())), Quality::balanced, true, junk);
        FAIL() << "junk was optimised";
    } catch (const CodecError& error) {
        EXPECT_EQ(error.errorDescription(), "Encoding failed: PNG optimization");
    }
}

TEST(PNGCodec, SeveralFramesNeedAGivenPNG) {
    const DecodedImage image = imageOf(gradient(8, 8, ColorSpace::sRGB()), 2);
    try {
        // No source file is passed, so there is only one bitmap for two frames and the call has to
        // refuse.
        PNGCodec::encodePNG(image, Quality::balanced, false);
        FAIL() << "two frames were written as a still";
    } catch (const CodecError& error) {
        EXPECT_EQ(error.kind(), CodecError::Kind::unsupportedFrames);
        EXPECT_EQ(error.errorDescription(), "animation_output_required");
    }
}

TEST(PNGCodec, OrientationIsAppliedWhenWritingFromTheFrame) {
    DecodedImage image = imageOf(gradient(40, 20, ColorSpace::sRGB()));
    // Orientation 6 is a quarter turn, so the 40 by 20 frame must come out as 20 by 40.
    image.properties[std::string(property::orientation)] = std::int64_t{6};
    const ByteString out = PNGCodec::encodePNG(image, Quality::highest, false);
    const auto header = png::readImageHeader(out);
    EXPECT_EQ(header.width, 20u);
    EXPECT_EQ(header.height, 40u);
}

TEST(PNGCodec, TransparentSVGStaysTransparentAndIgnoresTheMatte) {
    // Left half an opaque blue square, right half nothing drawn.
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                            "<rect width='10' height='10' fill='#0000ff'/></svg>";
    const DecodedImage image = ImageCodec::decode(ByteString(svg.begin(), svg.end()));
    ASSERT_EQ(image.format, ImageFormat::svg);
    for (Quality quality : {Quality::smallest, Quality::highest}) {
        // The matte is red. If it were applied, the empty right half would turn opaque red and the
        // alpha check below would fail.
        const ByteString out = ImageCodec::encode(image, ImageFormat::png, quality, false, "FF0000");
        ASSERT_TRUE(ImageCodec::completePNG(out));
        const auto source = ImageSource::create(out);
        ASSERT_TRUE(source);
        const Bitmap decoded = source->image(0);
        ASSERT_EQ(decoded.width(), 20);
        ASSERT_EQ(decoded.height(), 10);
        for (std::int64_t y = 0; y < 10; ++y) {
            // Column 3 lies well inside the square, whose edge is at column 10. The colour limits
            // are loose because the output may be quantised.
            const std::uint8_t* inside = decoded.row(y) + 4 * 3;
            EXPECT_EQ(inside[3], 255);
            EXPECT_GT(inside[2], 200);
            EXPECT_LT(inside[0], 30);
            // Starts at 11 and so leaves out column 10, which touches the edge of the square.
            for (std::int64_t x = 11; x < 20; ++x) EXPECT_EQ(decoded.row(y)[x * 4 + 3], 0) << x << "," << y;
        }
    }
}

// A 16-bit frame with colour in the red sample only where `colour`, and alpha `alpha` everywhere.
Bitmap deepFrame(bool colour, std::uint16_t alpha, ColorSpace space = ColorSpace::sRGB()) {
    Bitmap bitmap(4, 3, PixelLayout::rgba16Premultiplied, std::move(space));
    for (std::int64_t y = 0; y < 3; ++y)
        for (std::int64_t x = 0; x < 4; ++x) {
            // Samples are premultiplied: the brightest pixel is (9 + 2) * 5000 = 55000, which at
            // alpha 30000 becomes 25177. No sample can exceed its alpha.
            const auto grey = std::uint16_t((x * 3 + y) * 5000 * std::uint32_t(alpha) / 65535);
            // Halving red in one column is enough to make the frame coloured: at x 1, y 0 and full
            // alpha the pixel is 7500, 15000, 15000.
            const std::uint16_t px[4] = {std::uint16_t(colour && x == 1 ? grey / 2 : grey), grey, grey, alpha};
            std::memcpy(bitmap.row(y) + x * 8, px, sizeof px);
        }
    return bitmap;
}

TEST(PNGWriter, DeepFramesGetTheFewestChannelsAtSixteenBits) {
    struct Case {
        const char* name;
        Bitmap frame;
        // PNG colour types: 0 is grey, 2 is RGB, 4 is grey with alpha and 6 is RGB with alpha.
        std::uint8_t colorType;
    };
    Case cases[] = {{"grey, opaque", deepFrame(false, 65535), 0},
                    {"grey, translucent", deepFrame(false, 30000), 4},
                    {"colour, opaque", deepFrame(true, 65535), 2},
                    {"colour, translucent", deepFrame(true, 30000), 6},
                    // A colour profile of the frame's own still describes neutral pixels: they stay RGB under it.
                    {"grey under a colour profile", deepFrame(false, 65535, displayP3()), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteString written = pngwrite::writePNG(c.frame, {});
        // The fields are width, height, bit depth and colour type, followed by compression, filter
        // and interlace, which are all 0.
        EXPECT_EQ(png::readImageHeader(written), (png::ImageHeader{4, 3, 16, c.colorType, 0, 0, 0}));
        const DecodedImage back = ImageCodec::decode(written);
        ASSERT_EQ(back.image.layout(), PixelLayout::rgba16Premultiplied);
        // PNG stores plain alpha, so translucent samples are divided by alpha on writing and
        // multiplied again on reading. At 16 bits this must give back the exact values. Only the
        // 32 bytes of pixels in a row are compared, not any padding.
        for (std::int64_t y = 0; y < 3; ++y)
            EXPECT_EQ(std::memcmp(back.image.row(y), c.frame.row(y), 4 * 8), 0) << "row " << y;
    }
}

TEST(PNGWriter, DeepAndGreyFramesKeepTheirColourTypes) {
    Bitmap deep = deepFrame(true, 30000);
    // The pixels of this bitmap and the next are never set, as only the headers are read. The
    // fourth byte of rgbx8 is not alpha, so that frame is written as RGB.
    Bitmap grey(4, 3, PixelLayout::grey8, ColorSpace::deviceGray());
    Bitmap rgbx(4, 3, PixelLayout::rgbx8, ColorSpace::sRGB());
    EXPECT_EQ(png::readImageHeader(pngwrite::writePNG(deep, {})), (png::ImageHeader{4, 3, 16, 6, 0, 0, 0}));
    EXPECT_EQ(png::readImageHeader(pngwrite::writePNG(grey, {})), (png::ImageHeader{4, 3, 8, 0, 0, 0, 0}));
    EXPECT_EQ(png::readImageHeader(pngwrite::writePNG(rgbx, {})), (png::ImageHeader{4, 3, 8, 2, 0, 0, 0}));
}

}  // namespace
}  // namespace mirelo
