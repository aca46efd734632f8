// The encoder dispatch and its metadata helpers: routes, refusals, outputProperties and exifAPP1.
#include "SystemTestImages.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/SystemImageWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace mirelo {
namespace {

using testimages::at;
using testimages::near;

// These tests drive ImageCodec with small in-memory images and check the route it picks, the error
// it throws or what its output decodes back to. decodedOf wraps a bitmap as if a decoder had
// returned it, with no original bytes attached, so a test that needs them has to add them. The
// early tests cover the pure helpers (EXIF lookup, output properties, path choice) without
// encoding anything. The later ones encode for real and decode the result, because the bytes
// depend on the encoder while format, size and pixels can be compared.
DecodedImage decodedOf(Bitmap image, PropertyMap properties, ImageFormat format = ImageFormat::png,
                       std::int64_t frames = 1) {
    return DecodedImage{std::move(image), std::move(properties), format, frames, std::nullopt};
}

// The EXIF dictionary is there to be lost: a result that still has it kept the metadata, and one
// with the orientation alone did not.
PropertyMap withOrientation(std::int64_t o) {
    return {{std::string(property::orientation), o},
            {std::string(property::exifDictionary), PropertyMap{{"DateTimeOriginal", "2020:01:01 00:00:00"}}}};
}

TEST(ImageCodecExifAPP1, WalksSegmentsToTheFirstEXIF) {
    const ByteString soi{0xFF, 0xD8};
    // A segment's length counts its own two bytes but not the marker: 0x0007 is 2 + 5 for "JFIF"
    // and its zero, and 0x000A below is 2 + 8.
    const ByteString jfif{0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0};
    const ByteString exifSegment{0xFF, 0xE1, 0x00, 0x0A, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
    // Uses the same APP1 marker as EXIF, so a match on 0xE1 without a look at the payload would
    // wrongly accept it.
    const ByteString xmpSegment{0xFF, 0xE1, 0x00, 0x0A, 'h', 't', 't', 'p', ':', '/', '/', 'n'};
    const auto join = [](std::initializer_list<ByteString> parts) {
        ByteString out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const auto found = ImageCodec::exifAPP1(join({soi, jfif, exifSegment}));
    ASSERT_TRUE(found);
    // The result leaves out the marker and length but keeps the six-byte Exif header, so 8 of the
    // segment's 12 bytes come back.
    EXPECT_EQ(*found, (ByteString{'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}));

    // Where a valid EXIF segment follows the bad one, finding it would mean the walk had skipped
    // over damage or into the scan. A bad length has to end the search, since the next segment's
    // position can't be known; a length below 2 could not even cover its own field.
    const std::vector<ByteString> absent{
        join({soi, jfif, xmpSegment}),
        join({soi, ByteString{0xFF, 0xE0, 0x00, 0x00}, exifSegment}),       // length 0
        join({soi, ByteString{0xFF, 0xE0, 0x00, 0x01}, exifSegment}),       // length 1
        join({soi, ByteString{0xFF, 0xE0, 0x00, 0x40, 'J'}}),               // runs past the end
        join({soi, ByteString{0xFF, 0xDA, 0x00, 0x02}, exifSegment}),       // the scan comes first
        join({soi, ByteString{0x00, 0xE1, 0x00, 0x0A}}),                    // not a marker
        soi,
        {},
    };
    for (const ByteString& data : absent) EXPECT_FALSE(ImageCodec::exifAPP1(data));
}

TEST(ImageCodecOutputProperties, KeepsOnlyTheOrientationWithoutMetadata) {
    // The input has no TIFF dictionary, so the one expected below has to be built from the
    // top-level orientation.
    const DecodedImage image = decodedOf(testimages::quadrants(2, 2), withOrientation(6));
    const PropertyMap bare = ImageCodec::outputProperties(image, false);
    // The orientation appears both at the top level and under TIFF, and the two must agree.
    // Comparing the whole map also proves that the EXIF dictionary is gone.
    const PropertyMap expected{{std::string(property::orientation), std::int64_t{6}},
                               {std::string(property::tiffDictionary),
                                PropertyMap{{std::string(property::tiffOrientation), std::int64_t{6}}}}};
    EXPECT_EQ(bare, expected);
    const PropertyMap kept = ImageCodec::outputProperties(image, true);
    EXPECT_EQ(kept.at(std::string(property::orientation)), PropertyValue(std::int64_t{6}));
    EXPECT_TRUE(kept.contains(std::string(property::exifDictionary)));
}

// Only encodePath is called, so no encoder has to be present for the targets in the table.
TEST(ImageCodecEncode, OneRuleChoosesThePathForEveryCaller) {
    using Path = ImageCodec::EncodePath;
    // Three bytes that are no image: the expected paths follow from the declared format, the frame
    // count and whether bytes are present, not from their content.
    const ByteString wholeFile{1, 2, 3};
    struct Case {
        ImageFormat source;
        std::int64_t frames;
        bool sourceBytes;  // the request carries the whole source file
        ImageFormat target;
        Path expected;
    };
    // SVG to a pixel format is rasterised with or without bytes, while SVG to SVG stays a
    // document. With bytes, GIF and JXL targets and sources of several frames also go the document
    // way; a single PNG frame to WebP does not.
    const Case cases[] = {
        {ImageFormat::svg, 1, true, ImageFormat::png, Path::rasterise},
        {ImageFormat::svg, 1, false, ImageFormat::jpeg, Path::rasterise},
        {ImageFormat::svg, 1, true, ImageFormat::svg, Path::document},
        {ImageFormat::png, 1, true, ImageFormat::gif, Path::document},
        {ImageFormat::jpeg, 1, true, ImageFormat::jxl, Path::document},
        {ImageFormat::gif, 3, true, ImageFormat::webp, Path::document},
        {ImageFormat::png, 1, true, ImageFormat::webp, Path::frame},
        // Without the source bytes nothing can be re-read, so only the frame encoder is left.
        {ImageFormat::png, 1, false, ImageFormat::tiff, Path::frame},
        {ImageFormat::gif, 2, false, ImageFormat::webp, Path::frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.source)) + " -> " + std::string(rawValue(c.target)));
        const DecodedImage image = decodedOf(testimages::quadrants(2, 2), {}, c.source, c.frames);
        EncodeRequest request{.target = c.target};
        if (c.sourceBytes) request.source = wholeFile;
        EXPECT_EQ(ImageCodec::encodePath(image, request), c.expected);
    }
    // A source kept with the image stands for the request's bytes.
    DecodedImage animated = decodedOf(testimages::quadrants(2, 2), {}, ImageFormat::gif, 2);
    // The request below leaves its source unset, so the document path can only come from these
    // bytes.
    animated.originalData = wholeFile;
    EXPECT_EQ(ImageCodec::encodePath(animated, EncodeRequest{.target = ImageFormat::gif}), Path::document);
}

TEST(ImageCodecEncode, RefusesFramesAndVectorsItCannotRoute) {
    // ADD_FAILURE records the failure without throwing, so the catch block sees only what encode
    // threw. An exception of another type leaves the lambda and fails the test.
    const auto expectKind = [](const DecodedImage& image, ImageFormat target, CodecError::Kind kind) {
        try {
            ImageCodec::encode(image, target, Quality::balanced, false, "FFFFFF");
            ADD_FAILURE() << "no error for " << rawValue(target);
        } catch (const CodecError& error) {
            EXPECT_EQ(error.kind(), kind) << error.what();
        }
    };
    // Two frames and no original bytes: encode refuses instead of quietly writing one frame of the
    // animation.
    expectKind(decodedOf(testimages::quadrants(4, 4), {}, ImageFormat::gif, 2), ImageFormat::webp,
               CodecError::Kind::unsupportedFrames);
    // This SVG has a bitmap but no document bytes to draw from, which counts as bad input and not
    // as an unsupported format.
    expectKind(decodedOf(testimages::quadrants(4, 4), {}, ImageFormat::svg), ImageFormat::png,
               CodecError::Kind::invalidInput);
    // The source is a plain single PNG frame, so the refusal is down to the target alone.
    for (ImageFormat target : {ImageFormat::gif, ImageFormat::apng, ImageFormat::svg, ImageFormat::pdf})
        expectKind(decodedOf(testimages::quadrants(4, 4), {}), target, CodecError::Kind::unsupportedFormat);
}

TEST(ImageCodecEncode, TIFFTargetKeepsPixelsUnturnedWithTheOrientation) {
    const DecodedImage image = decodedOf(testimages::quadrants(10, 4), withOrientation(6));
    const ByteString tiff = ImageCodec::encode(image, ImageFormat::tiff, Quality::balanced, false, "FFFFFF");
    const DecodedImage back = ImageCodec::decode(tiff);
    EXPECT_EQ(back.format, ImageFormat::tiff);
    EXPECT_EQ(back.orientation(), 6);
    // Orientation 6 is a quarter turn, so turned pixels would have come back 4 wide instead of 10.
    ASSERT_EQ(back.image.width(), 10);
    // The last argument is the tolerance: 0 asks for an exact match, which the TIFF output has to
    // meet.
    EXPECT_TRUE(near(at(back.image, 0, 0), 255, 0, 0, 0));
    // Without keepMetadata nothing but the orientation survives.
    EXPECT_FALSE(back.properties.contains(std::string(property::exifDictionary)));
}

TEST(ImageCodecEncode, HEICTargetDecodesBackAsHEIC) {
    // HEVC encoding depends on how libheif was built, so its absence skips the test instead of
    // failing it.
    if (!SystemImageWriter::canWrite(ImageFormat::heic)) GTEST_SKIP() << "no HEVC encoder";
    const DecodedImage image = decodedOf(testimages::quadrants(20, 12), withOrientation(1));
    const DecodedImage back =
        ImageCodec::decode(ImageCodec::encode(image, ImageFormat::heic, Quality::balanced, true, "FFFFFF"));
    EXPECT_EQ(back.format, ImageFormat::heic);
    EXPECT_EQ(back.image.width(), 20);
    // Column 15 is in the right half (from 10) and row 2 in the top half (above 6), so the pixel
    // is green. The default tolerance of 24 allows for lossy coding.
    EXPECT_TRUE(near(at(back.image, 15, 2), 0, 255, 0));
}

TEST(ImageCodecEncode, NativeTargetsProduceTheirFormat) {
    const DecodedImage image = decodedOf(testimages::quadrants(16, 16), withOrientation(1));
    for (ImageFormat target : {ImageFormat::jpeg, ImageFormat::webp, ImageFormat::avif}) {
        SCOPED_TRACE(rawValue(target));
        const ByteString bytes = ImageCodec::encode(image, target, Quality::balanced, false, "FFFFFF");
        // decode gets only the bytes, so the format it reports comes from the file and not from
        // the requested target.
        EXPECT_EQ(ImageCodec::decode(bytes).format, target);
    }
}

// Whether the written file declares an alpha channel: the decoder's report, or for AVIF (whose decoder reports what
// the pixels show) the auxiliary alpha image's type in the container.
bool declaresAlpha(ImageFormat format, const ByteString& bytes) {
    if (format == ImageFormat::avif) {
        static constexpr std::string_view alphaURN = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
        // The URN stands as plain text in the file, so a byte search finds it without parsing the
        // container's boxes.
        return std::search(bytes.begin(), bytes.end(), alphaURN.begin(), alphaURN.end()) != bytes.end();
    }
    const PropertyMap& properties = ImageCodec::decode(bytes).properties;
    const auto found = properties.find(std::string(property::hasAlpha));
    // A missing hasAlpha entry counts as no alpha, the same as an entry that is false.
    return found != properties.end() && found->second == PropertyValue(true);
}

TEST(ImageCodecEncode, AlphaChannelOnlyWhenAPixelIsNotOpaque) {
    std::vector<ImageFormat> targets{ImageFormat::webp, ImageFormat::avif, ImageFormat::tiff};
    if (SystemImageWriter::canWrite(ImageFormat::heic)) targets.push_back(ImageFormat::heic);
    for (ImageFormat target : targets) {
        SCOPED_TRACE(rawValue(target));
        // Decoded PNG, TIFF and GIF sources carry an alpha channel whether or not any pixel uses it.
        const DecodedImage opaque = decodedOf(testimages::quadrants(16, 16, 255), {});
        const DecodedImage translucent = decodedOf(testimages::quadrants(16, 16, 128), {});
        EXPECT_FALSE(declaresAlpha(target, ImageCodec::encode(opaque, target, Quality::balanced, false, "FFFFFF")));
        EXPECT_TRUE(declaresAlpha(target, ImageCodec::encode(translucent, target, Quality::balanced, false, "FFFFFF")));
    }
}

TEST(ImageCodecEncode, SidesTheTargetCannotHoldAreRefusedAsTooLarge) {
    struct Case {
        ImageFormat target;
        std::int64_t longest;  // the most this format takes
    };
    // The JPEG encoder's bound, libwebp's and the AVIF codec's.
    for (const Case& c : {Case{ImageFormat::jpeg, 65500}, Case{ImageFormat::webp, 16383}, Case{ImageFormat::avif, 32768}}) {
        SCOPED_TRACE(rawValue(c.target));
        // Here the width is at the limit, while the bitmap below exceeds it in height, so both
        // sides get tested. A short side of 2 keeps memory low: 65500 × 2 × 4 is about half a
        // megabyte.
        const Bitmap fits(c.longest, 2, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
        // Decoding again shows that the full width survived, which a call that merely did not
        // throw would not.
        EXPECT_EQ(ImageCodec::decode(ImageCodec::encode(decodedOf(fits, {}), c.target, Quality::smallest, false, "FFFFFF"))
                      .image.width(),
                  c.longest);
        const Bitmap beyond(2, c.longest + 1, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
        try {
            ImageCodec::encode(decodedOf(beyond, {}), c.target, Quality::smallest, false, "FFFFFF");
            ADD_FAILURE() << "encoded";
        } catch (const CodecError& e) {
            EXPECT_EQ(e.kind(), CodecError::Kind::tooLarge);
            // The text gives width before height, so the JPEG case reads "2 × 65501 pixels."
            EXPECT_EQ(e.errorDescription(), "The image is too large: 2 \u00D7 " + std::to_string(c.longest + 1) + " pixels.");
        }
    }
}

}  // namespace
}  // namespace mirelo
