// The HEIC and TIFF writers: files that decode back with their pixels, orientation and metadata.
#include "SystemTestImages.h"
#include "mirelo/codecs/SystemImageWriter.h"
#include "mirelo/imaging/ImageSource.h"

#include <gtest/gtest.h>
#include <tiffio.h>

namespace mirelo {
namespace {

using testimages::at;
using testimages::near;

// The tests write bitmaps with SystemImageWriter and read the bytes back through ImageSource, so
// each check covers a full round trip. oriented builds the properties, writeOne wraps one bitmap
// as a single frame, and open turns unreadable bytes into an exception. HEIC is lossy and its
// tests compare colours within a tolerance; TIFF has to return stored samples exactly. The readers
// also differ in orientation: HEIC pixels come back turned upright, TIFF pixels as stored with the
// orientation reported beside them.
PropertyMap oriented(std::int64_t orientation) {
    PropertyMap tiff{{std::string(property::tiffOrientation), orientation}};
    return {{std::string(property::orientation), orientation}, {std::string(property::tiffDictionary), tiff}};
}

ByteString writeOne(ImageFormat format, const Bitmap& image, const PropertyMap& properties,
                    std::optional<double> quality = std::nullopt) {
    // The span covers this one local frame, which lives until write has returned its bytes.
    const SystemFrame frame{image, properties};
    return SystemImageWriter::write(format, std::span(&frame, 1), quality);
}

ImageSource open(const ByteString& bytes) {
    auto source = ImageSource::create(bytes);
    // Throwing lets open be used inside an expression, where a fatal gtest assertion could not be,
    // and it still fails the calling test.
    if (!source) throw std::runtime_error("not readable");
    return std::move(*source);
}

TEST(SystemImageWriter, WritesOnlyHEICAndTIFF) {
    EXPECT_TRUE(SystemImageWriter::canWrite(ImageFormat::tiff));
    for (ImageFormat format : {ImageFormat::gif, ImageFormat::apng, ImageFormat::svg, ImageFormat::pdf}) {
        EXPECT_FALSE(SystemImageWriter::canWrite(format));
        try {
            writeOne(format, testimages::quadrants(4, 4), {});
            // FAIL leaves the test at once, so the remaining formats are not tried after a write
            // that should have been refused.
            FAIL() << rawValue(format);
        } catch (const CodecError& error) {
            EXPECT_EQ(error.kind(), CodecError::Kind::unsupportedFormat);
            EXPECT_EQ(error.errorDescription(), "No encoder available for " + std::string(rawValue(format)) + " on this system");
        }
    }
    // An empty frame list is an error even for a format that can be written.
    EXPECT_THROW(SystemImageWriter::write(ImageFormat::tiff, {}, std::nullopt), CodecError);
}

class HEICWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests of this fixture need no
        // check of their own.
        if (!SystemImageWriter::canWrite(ImageFormat::heic)) GTEST_SKIP() << "libheif has no HEVC encoder here";
    }
};

TEST_F(HEICWriter, DecodesBackWithItsColoursAndAlpha) {
    // Odd sides matter because video coding commonly works on even sizes: the result must be 33 ×
    // 17 with no padding left. The quadrants split at column 16 and row 8.
    const Bitmap image = testimages::quadrants(33, 17, 255);
    const ImageSource opaque = open(writeOne(ImageFormat::heic, image, oriented(1), 0.92));
    EXPECT_EQ(opaque.format(), ImageFormat::heic);
    const Bitmap decoded = opaque.image(0);
    ASSERT_EQ(decoded.width(), 33);
    ASSERT_EQ(decoded.height(), 17);
    EXPECT_TRUE(near(at(decoded, 2, 2), 255, 0, 0));
    EXPECT_TRUE(near(at(decoded, 30, 2), 0, 255, 0));
    // The bottom-left quadrant is filled with 255, 0, 255, so red and blue are both expected here.
    EXPECT_TRUE(near(at(decoded, 2, 15), 255, 0, 255));
    EXPECT_TRUE(near(at(decoded, 30, 15), 255, 255, 255));

    const ImageSource translucent = open(writeOne(ImageFormat::heic, testimages::quadrants(16, 16, 128), oriented(1), 0.92));
    EXPECT_EQ(translucent.properties(0).at(std::string(property::hasAlpha)), PropertyValue(true));
    // The alpha plane is coded lossily too, so 128 may drift by up to 8.
    EXPECT_NEAR(at(translucent.image(0), 3, 3).a, 128, 8);
}

TEST_F(HEICWriter, CarriesOrientationWithoutTurningThePixels) {
    // Stored 32 × 16 with orientation 6: a reader that applies the file's rotation shows 16 × 32,
    // the stored top-left red quadrant now at the top right.
    const ImageSource source = open(writeOne(ImageFormat::heic, testimages::quadrants(32, 16), oriented(6), 0.92));
    const Bitmap shown = source.image(0);
    ASSERT_EQ(shown.width(), 16);
    ASSERT_EQ(shown.height(), 32);
    // The quarter turn puts stored (x, y) at shown (15 - y, x). Shown (13, 3) is therefore stored
    // (3, 2), in the red quadrant, and shown (2, 3) below is stored (3, 13), in the bottom-left
    // one.
    EXPECT_TRUE(near(at(shown, 13, 3), 255, 0, 0));
    EXPECT_TRUE(near(at(shown, 2, 3), 255, 0, 255));
}

TEST_F(HEICWriter, LowerQualityIsSmallerAndEXIFTravels) {
    Bitmap noisy(64, 64, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    std::uint32_t seed = 1;
    // A fixed seed gives the same noise on each run, and the unsigned product wraps by definition.
    // Noise compresses badly, so the two qualities differ clearly in size.
    for (auto& byte : noisy.mutableData()) byte = static_cast<std::uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
    // Random alpha could fall below the colour values, which premultiplied pixels do not allow, so
    // each pixel is made opaque.
    for (std::int64_t y = 0; y < 64; ++y)
        for (std::int64_t x = 0; x < 64; ++x) noisy.row(y)[4 * x + 3] = 255;
    PropertyMap properties = oriented(1);
    properties[std::string(property::exifDictionary)] = PropertyMap{{"DateTimeOriginal", "2024:05:06 07:08:09"}};
    const ByteString small = writeOne(ImageFormat::heic, noisy, properties, 0.3);
    const ByteString large = writeOne(ImageFormat::heic, noisy, properties, 0.92);
    EXPECT_LT(small.size(), large.size());
    const PropertyMap read = open(large).properties(0);
    EXPECT_EQ(subDictionary(read, property::exifDictionary).at("DateTimeOriginal"), PropertyValue("2024:05:06 07:08:09"));
}

TEST(TIFFWriter, KeepsOrientationSixAndStoredPixels) {
    const ImageSource source = open(writeOne(ImageFormat::tiff, testimages::quadrants(12, 6), oriented(6)));
    EXPECT_EQ(source.format(), ImageFormat::tiff);
    const PropertyMap properties = source.properties(0);
    EXPECT_EQ(properties.at(std::string(property::orientation)), PropertyValue(std::int64_t{6}));
    EXPECT_EQ(subDictionary(properties, property::tiffDictionary).at(std::string(property::tiffCompression)),
              PropertyValue(std::int64_t{COMPRESSION_LZW}));
    const Bitmap stored = source.image(0);
    // The size stays 12 × 6: unlike the HEIC case, the reader leaves the quarter turn to its
    // caller.
    ASSERT_EQ(stored.width(), 12);
    ASSERT_EQ(stored.height(), 6);
    EXPECT_TRUE(near(at(stored, 0, 0), 255, 0, 0, 0));
    EXPECT_TRUE(near(at(stored, 11, 0), 0, 255, 0, 0));
}

TEST(TIFFWriter, PixelsRoundTripExactlyInEveryLayout) {
    struct Case {
        const char* name;
        Bitmap image;
    };
    Bitmap grey(5, 3, PixelLayout::grey8, ColorSpace::deviceGray());
    for (std::size_t i = 0; i < grey.mutableData().size(); ++i) grey.mutableData()[i] = static_cast<std::uint8_t>(i * 17);
    Bitmap deep(4, 4, PixelLayout::rgba16Premultiplied, ColorSpace::sRGB());
    auto* samples = reinterpret_cast<std::uint16_t*>(deep.mutableData().data());
    // 64 samples are 16 pixels of four channels. The largest colour value is 62 × 500 = 31000,
    // below the alpha of 40000, so the pixels are valid premultiplied data.
    for (std::size_t i = 0; i < 4 * 16; ++i) samples[i] = static_cast<std::uint16_t>(i % 4 == 3 ? 40000 : i * 500);
    std::vector<Case> cases;
    // Alpha 100 makes a change of representation visible: a full channel is stored as 100, and it
    // must come back as 100 and not as 255.
    cases.push_back({"translucent RGBA8", testimages::quadrants(7, 5, 100)});
    cases.push_back({"opaque RGBA8", testimages::quadrants(7, 5, 255)});
    cases.push_back({"RGBA16", std::move(deep)});
    cases.push_back({"grey", std::move(grey)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap back = open(writeOne(ImageFormat::tiff, c.image, oriented(1))).image(0);
        ASSERT_EQ(back.width(), c.image.width());
        if (c.image.layout() == PixelLayout::grey8) {
            // The reader hands grey back as RGBA.
            for (std::int64_t x = 0; x < back.width(); ++x) EXPECT_EQ(at(back, x, 1).r, c.image.row(1)[x]);
            continue;
        }
        ASSERT_EQ(back.layout(), c.image.layout());
        // With both end iterators given, std::equal also returns false when the lengths differ.
        EXPECT_TRUE(std::equal(back.data().begin(), back.data().end(), c.image.data().begin(), c.image.data().end()));
    }
}

TEST(TIFFWriter, WritesOnePagePerFrameWithResolution) {
    // The two sizes differ so that the width of 4 below can only come from the second page.
    const Bitmap a = testimages::quadrants(8, 8), b = testimages::quadrants(4, 2);
    PropertyMap properties = oriented(1);
    properties[std::string(property::dpiWidth)] = 300.0;
    properties[std::string(property::dpiHeight)] = 300.0;
    const std::vector<SystemFrame> frames{{a, properties}, {b, properties}};
    const ImageSource source = open(SystemImageWriter::write(ImageFormat::tiff, frames, std::nullopt));
    EXPECT_EQ(source.count(), 2);
    EXPECT_EQ(source.image(1).width(), 4);
    // The resolution has to return as exactly 300.0, with no rounding error from its storage in
    // the file.
    EXPECT_EQ(source.properties(0).at(std::string(property::dpiWidth)), PropertyValue(300.0));
}

}  // namespace
}  // namespace mirelo
