// AVIFCodec: decoding into bitmaps, encoding with orientation, colour profile and optional metadata.
#include "AVIFPixels.h"
#include "mirelo/codecs/AVIFCodec.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Normalize.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <memory>

namespace mirelo {
namespace {

// Red rises from 0 to 255 along x and green along y, while blue stays at 90. Width and height must
// be at least 2, since both are divided by their size less one.
Bitmap gradient(std::int64_t width, std::int64_t height, ColorSpace space, std::uint8_t alpha = 255) {
    Bitmap bitmap(width, height, PixelLayout::rgba8Premultiplied, std::move(space));
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint8_t straight[3] = {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                              static_cast<std::uint8_t>(y * 255 / (height - 1)), 90};
            // Premultiplies with rounding to the nearest value: blue 90 at alpha 128 gives (11520
            // + 127) / 255 = 45. Colour stored above its alpha would not be valid for this pixel
            // layout.
            for (int c = 0; c < 3; ++c) row[x * 4 + c] = static_cast<std::uint8_t>((straight[c] * alpha + 127) / 255);
            row[x * 4 + 3] = alpha;
        }
    }
    return bitmap;
}

// Wraps a bitmap as if it had been read from a one-frame PNG, so the encoder sees just the pixels
// and properties a test hands over.
DecodedImage decodedImage(Bitmap bitmap, PropertyMap properties = {}) {
    return DecodedImage{std::move(bitmap), std::move(properties), ImageFormat::png, 1, std::nullopt};
}

// Lets a unique_ptr release the libavif object on every way out of a function, failed expectations
// and exceptions included.
struct DecoderDeleter {
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};

struct Embedded {
    ByteString exif, xmp;
};

// Asks libavif directly instead of our decoder, so an error in our own reading cannot hide one in
// the writing. Parsing is enough to get at the metadata; no pixels are decoded.
Embedded embeddedMetadata(const ByteString& file) {
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    // The decoder reads from this memory without copying it, so the file must outlive it; here the
    // caller's reference does.
    avifDecoderSetIOMemory(decoder.get(), file.data(), file.size());
    EXPECT_EQ(avifDecoderParse(decoder.get()), AVIF_RESULT_OK);
    const avifImage* image = decoder->image;
    // The metadata belongs to the decoder's image and goes away with it on return, hence the
    // copies. Absent metadata gives an empty string of bytes.
    return {ByteString(image->exif.data, image->exif.data + image->exif.size),
            ByteString(image->xmp.data, image->xmp.data + image->xmp.size)};
}

TEST(AVIFCodec, RoundTripKeepsSizeColourAndAlpha) {
    const ByteString file = AVIFCodec::encode(decodedImage(gradient(32, 24, ColorSpace::sRGB(), 128)), Quality::highest, false);
    ASSERT_TRUE(AVIFCodec::isAVIF(file));
    const DecodedImage decoded = AVIFCodec::decode(file);
    EXPECT_EQ(decoded.format, ImageFormat::avif);
    EXPECT_EQ(decoded.frameCount, 1);
    EXPECT_FALSE(decoded.originalData);
    ASSERT_EQ(decoded.image.width(), 32);
    ASSERT_EQ(decoded.image.height(), 24);
    EXPECT_EQ(decoded.image.layout(), PixelLayout::rgba8Premultiplied);
    const Bitmap expected = gradient(32, 24, ColorSpace::sRGB(), 128);
    // Colour may drift in the lossy conversion, so its error is averaged, but alpha must come back
    // exactly. Over 32 × 24 × 4 = 3072 samples a mean of 3 allows a sum just under 9216. The alpha
    // samples count in the divisor and add nothing.
    double error = 0;
    for (std::int64_t y = 0; y < 24; ++y)
        for (std::int64_t x = 0; x < 32 * 4; ++x) {
            if (x % 4 == 3) {
                ASSERT_EQ(decoded.image.row(y)[x], 128);
            }
            error += std::abs(int(decoded.image.row(y)[x]) - int(expected.row(y)[x]));
        }
    EXPECT_LT(error / (32 * 24 * 4), 3.0);
}

// The orientation is given in both places where properties keep it, at the top level and in the
// TIFF dictionary.
TEST(AVIFCodec, MetadataOnlyOnRequestAndOrientationApplied) {
    PropertyMap properties;
    properties[std::string(property::orientation)] = std::int64_t{6};
    PropertyMap tiff;
    tiff[std::string(property::tiffOrientation)] = std::int64_t{6};
    tiff["Make"] = "Mirelo Test";
    properties[std::string(property::tiffDictionary)] = tiff;
    const DecodedImage image = decodedImage(gradient(40, 20, ColorSpace::sRGB()), properties);

    const ByteString bare = AVIFCodec::encode(image, Quality::compact, false);
    const Embedded none = embeddedMetadata(bare);
    EXPECT_TRUE(none.exif.empty());
    EXPECT_TRUE(none.xmp.empty());
    // Even without metadata the picture must not lose its turn: orientation 6 makes 40 × 20 into
    // 20 × 40, and the bare file has nothing but its pixels or boxes to say so.
    const DecodedImage upright = AVIFCodec::decode(bare);
    EXPECT_EQ(upright.image.width(), 20);
    EXPECT_EQ(upright.image.height(), 40);

    const Embedded kept = embeddedMetadata(AVIFCodec::encode(image, Quality::compact, true));
    ASSERT_FALSE(kept.exif.empty());
    const PropertyMap read = exif::read(kept.exif);
    const PropertyMap readTIFF = subDictionary(read, property::tiffDictionary);
    // The kept EXIF has to say 1, as the encoded picture is already upright; a leftover 6 would
    // make a reader turn it again. Make shows that the rest of the dictionary is carried over.
    EXPECT_EQ(numberAt(readTIFF, property::tiffOrientation).value_or(0), 1);
    ASSERT_TRUE(readTIFF.count("Make"));
    EXPECT_EQ(*readTIFF.at("Make").text(), "Mirelo Test");
}

TEST(AVIFCodec, ProfileOfAnRGBSpaceTravelsAndOtherModelsBecomeSRGB) {
    const auto srgbProfile = ColorSpace::sRGB().iccData();
    ASSERT_TRUE(srgbProfile);
    const DecodedImage decoded = AVIFCodec::decode(AVIFCodec::encode(decodedImage(gradient(8, 8, ColorSpace::sRGB())), Quality::balanced, false));
    // Comparing the profile bytes shows that the space travelled as it was, not merely as
    // something similar.
    EXPECT_EQ(decoded.image.colorSpace().iccData(), srgbProfile);

    // The decoded result is expected in RGB, so a grey bitmap cannot keep its own space and must
    // come back with the sRGB profile. The grey value itself is not checked.
    Bitmap grey(8, 8, PixelLayout::grey8, ColorSpace::deviceGray());
    for (auto& v : grey.mutableData()) v = 77;
    const DecodedImage fromGrey = AVIFCodec::decode(AVIFCodec::encode(decodedImage(std::move(grey)), Quality::balanced, false));
    EXPECT_EQ(fromGrey.image.colorSpace().model(), ColorSpace::Model::rgb);
    EXPECT_EQ(fromGrey.image.colorSpace().iccData(), srgbProfile);
}

TEST(AVIFCodec, UnpremultiplyRoundsAndLeavesTheEndsAlone) {
    ByteString pixels = {64, 32, 0, 128, 10, 20, 30, 0, 200, 100, 50, 255, 255, 255, 255, 254};
    avif::unpremultiply(pixels);
    EXPECT_EQ(pixels, (ByteString{128, 64, 0, 128, 10, 20, 30, 0, 200, 100, 50, 255, 255, 255, 255, 254}));
}

TEST(AVIFCodec, RefusesWhatIsNotOneGoodImage) {
    EXPECT_FALSE(AVIFCodec::isAVIF({}));
    const ByteString png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_FALSE(AVIFCodec::isAVIF(png));
    // Half of a good file still starts like an AVIF, so it gets past a check of the signature and
    // must fail in the decoding itself.
    const ByteString good = AVIFCodec::encode(decodedImage(gradient(8, 8, ColorSpace::sRGB())), Quality::smallest, false);
    for (const ByteString& bad : {ByteString{}, png, ByteString(good.begin(), good.begin() + good.size() / 2)}) {
        // Only CodecError is caught, so any other exception fails the test as well. A plain return
        // is reported with the size, which tells the three inputs apart.
        try {
            AVIFCodec::decode(bad);
            ADD_FAILURE() << "decoded " << bad.size() << " bytes";
        } catch (const CodecError& error) {
            EXPECT_EQ(error.kind(), CodecError::Kind::invalidInput);
        }
    }
}

struct EncoderDeleter {
    void operator()(avifEncoder* e) const { avifEncoderDestroy(e); }
};
struct ImageDeleter {
    void operator()(avifImage* i) const { avifImageDestroy(i); }
};

// The names cornerColour gives to the four quadrants, so the cases can list corners instead of
// pixel values.
enum class Corner { red, green, blue, white };

// A 32 × 16 AVIF of red, green, blue and white quadrants (left-right, top-bottom), written by libavif with
// the given rotation and mirror boxes, EXIF and XMP.
ByteString transformedAVIF(avifTransformFlags flags, std::uint8_t angle, std::uint8_t mode, const ByteString& exif = {},
                           const std::string& xmp = {}) {
    constexpr std::uint32_t w = 32, h = 16;
    // Full chroma resolution keeps the colours from bleeding across the quadrant edges.
    std::unique_ptr<avifImage, ImageDeleter> image(avifImageCreate(w, h, 8, AVIF_PIXEL_FORMAT_YUV444));
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    // libavif allocates this buffer and the struct does not free it by itself; it has to stay
    // until the conversion to YUV is done.
    avifRGBImageAllocatePixels(&rgb);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            std::uint8_t* p = rgb.pixels + y * rgb.rowBytes + 4 * x;
            // Red is set everywhere but top right, green on the right half and blue on the bottom
            // half. Each quadrant thus has its own mix, which is enough to follow it through any
            // turn or mirror.
            p[0] = !right || bottom ? 255 : 0;
            p[1] = right ? 255 : 0;
            p[2] = bottom ? 255 : 0;
            p[3] = 255;
        }
    EXPECT_EQ(avifImageRGBToYUV(image.get(), &rgb), AVIF_RESULT_OK);
    avifRGBImageFreePixels(&rgb);
    if (!exif.empty()) avifImageSetMetadataExif(image.get(), exif.data(), exif.size());
    if (!xmp.empty()) avifImageSetMetadataXMP(image.get(), reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size());
    // Set after the EXIF, which libavif would otherwise turn into boxes of its own.
    image->transformFlags = flags;
    // The angle counts quarter turns, so 1 is 90 degrees and 3 is 270. Angle and mode take effect
    // only if their flag is set above.
    image->irot.angle = angle;
    image->imir.mode = mode;
    std::unique_ptr<avifEncoder, EncoderDeleter> encoder(avifEncoderCreate());
    encoder->speed = AVIF_SPEED_FASTEST;
    // Quantizer 0 is the finest setting, which keeps each channel far enough from the middle for
    // the threshold in cornerColour.
    encoder->minQuantizer = encoder->maxQuantizer = 0;
    avifRWData out = AVIF_DATA_EMPTY;
    EXPECT_EQ(avifEncoderWrite(encoder.get(), image.get(), &out), AVIF_RESULT_OK);
    // The bytes are copied before the libavif buffer is released.
    ByteString file(out.data, out.data + out.size);
    avifRWDataFree(&out);
    return file;
}

// Samples an eighth of the way in from the edges, at x 4 or 28 and y 2 or 14 in a 32 × 16 picture.
// That is well inside a quadrant, away from the blurred borders, and it works for turned pictures
// too, as it goes by the actual size.
Corner cornerColour(const Bitmap& image, bool right, bool bottom) {
    const std::int64_t x = right ? image.width() * 7 / 8 : image.width() / 8;
    const std::int64_t y = bottom ? image.height() * 7 / 8 : image.height() / 8;
    const std::uint8_t* p = image.row(y) + 4 * x;
    const bool r = p[0] > 128, g = p[1] > 128, b = p[2] > 128;
    // The order of the tests matters: white has all three channels, and the bottom left quadrant
    // has red along with blue and must count as blue.
    if (r && g && b) return Corner::white;
    if (g) return Corner::green;
    if (b) return Corner::blue;
    return Corner::red;
}

// What a viewer shows: the rotation (anti-clockwise quarter turns) first, then the mirror.
TEST(AVIFCodec, RotationAndMirrorBoxesGiveTheOrientationAndUprightPixels) {
    using C = Corner;
    struct Case {
        std::string name;
        avifTransformFlags flags;
        std::uint8_t angle, mode;
        std::int64_t orientation;
        C topLeft, topRight, bottomLeft;
    };
    // The two flags are independent and can be combined; the rotation is then applied before the
    // mirror.
    const auto irot = AVIF_TRANSFORM_IROT, imir = AVIF_TRANSFORM_IMIR;
    // Example for orientation 5: the left turn makes the rows green, white and red, blue;
    // exchanging top and bottom gives red, blue above green, white. Orientation 7 appears twice,
    // because a right turn with one mirror equals a left turn with the other.
    const std::vector<Case> cases = {
        {"none", AVIF_TRANSFORM_NONE, 0, 0, 1, C::red, C::green, C::blue},
        {"quarter turn left", irot, 1, 0, 8, C::green, C::white, C::red},
        {"half turn", irot, 2, 0, 3, C::white, C::blue, C::green},
        {"quarter turn right", irot, 3, 0, 6, C::blue, C::red, C::white},
        {"left and right exchanged", imir, 0, 1, 2, C::green, C::red, C::white},
        {"top and bottom exchanged", imir, 0, 0, 4, C::blue, C::white, C::red},
        {"left turn then top-bottom", irot | imir, 1, 0, 5, C::red, C::blue, C::green},
        {"right turn then top-bottom", irot | imir, 3, 0, 7, C::white, C::green, C::blue},
        {"left turn then left-right", irot | imir, 1, 1, 7, C::white, C::green, C::blue},
    };
    for (const Case& c : cases) {
        const DecodedImage decoded = AVIFCodec::decode(transformedAVIF(c.flags, c.angle, c.mode));
        // The decoder is expected to report the turn as an orientation; normalizedImage then
        // applies it. Checking both tells a wrong orientation from wrongly moved pixels.
        EXPECT_EQ(decoded.orientation(), c.orientation) << c.name;
        const DecodedImage upright = normalizedImage(decoded);
        // Orientations 5 to 8 exchange the sides, so the upright picture is 16 wide instead of 32.
        const bool turned = c.orientation >= 5;
        EXPECT_EQ(upright.image.width(), turned ? 16 : 32) << c.name;
        // Three corners are enough, since the fourth can only be the colour left over.
        EXPECT_EQ(cornerColour(upright.image, false, false), c.topLeft) << c.name;
        EXPECT_EQ(cornerColour(upright.image, true, false), c.topRight) << c.name;
        EXPECT_EQ(cornerColour(upright.image, false, true), c.bottomLeft) << c.name;
    }
}

TEST(AVIFCodec, SourceEXIFAndXMPReachTheProperties) {
    PropertyMap exifProperties;
    PropertyMap tiff;
    tiff["Make"] = "Lens Works";
    // The boxes decide: an EXIF orientation without them does not turn the picture.
    tiff["Orientation"] = std::int64_t{6};
    exifProperties[std::string(property::tiffDictionary)] = tiff;
    const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    const DecodedImage decoded = AVIFCodec::decode(
        transformedAVIF(AVIF_TRANSFORM_NONE, 0, 0, exif::write(exifProperties), packet));
    EXPECT_EQ(*subDictionary(decoded.properties, property::tiffDictionary).at("Make").text(), "Lens Works");
    EXPECT_EQ(*decoded.properties.at(std::string(property::xmpPacket)).text(), packet);
    // The EXIF says 6 but the file has no boxes, so the picture counts as upright. The TIFF
    // dictionary must be brought in line too, or the properties would contradict each other.
    EXPECT_EQ(decoded.orientation(), 1);
    EXPECT_EQ(numberAt(subDictionary(decoded.properties, property::tiffDictionary), property::tiffOrientation), 1);
}

}  // namespace
}  // namespace mirelo
