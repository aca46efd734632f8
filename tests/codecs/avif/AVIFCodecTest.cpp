// AVIFCodec: decoding into bitmaps, encoding with orientation, colour profile and optional metadata.
#include "AVIFPixels.h"
#include "mirelo/codecs/AVIFCodec.h"
#include "mirelo/imaging/Exif.h"

#include <avif/avif.h>
#include <gtest/gtest.h>

#include <memory>

namespace mirelo {
namespace {

Bitmap gradient(std::int64_t width, std::int64_t height, ColorSpace space, std::uint8_t alpha = 255) {
    Bitmap bitmap(width, height, PixelLayout::rgba8Premultiplied, std::move(space));
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (std::int64_t x = 0; x < width; ++x) {
            const std::uint8_t straight[3] = {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                              static_cast<std::uint8_t>(y * 255 / (height - 1)), 90};
            for (int c = 0; c < 3; ++c) row[x * 4 + c] = static_cast<std::uint8_t>((straight[c] * alpha + 127) / 255);
            row[x * 4 + 3] = alpha;
        }
    }
    return bitmap;
}

DecodedImage decodedImage(Bitmap bitmap, PropertyMap properties = {}) {
    return DecodedImage{std::move(bitmap), std::move(properties), ImageFormat::png, 1, std::nullopt};
}

struct DecoderDeleter {
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};

struct Embedded {
    ByteString exif, xmp;
};

Embedded embeddedMetadata(const ByteString& file) {
    std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    avifDecoderSetIOMemory(decoder.get(), file.data(), file.size());
    EXPECT_EQ(avifDecoderParse(decoder.get()), AVIF_RESULT_OK);
    const avifImage* image = decoder->image;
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
    const DecodedImage upright = AVIFCodec::decode(bare);
    EXPECT_EQ(upright.image.width(), 20);
    EXPECT_EQ(upright.image.height(), 40);

    const Embedded kept = embeddedMetadata(AVIFCodec::encode(image, Quality::compact, true));
    ASSERT_FALSE(kept.exif.empty());
    const PropertyMap read = exif::read(kept.exif);
    const PropertyMap readTIFF = subDictionary(read, property::tiffDictionary);
    EXPECT_EQ(numberAt(readTIFF, property::tiffOrientation).value_or(0), 1);
    ASSERT_TRUE(readTIFF.count("Make"));
    EXPECT_EQ(*readTIFF.at("Make").text(), "Mirelo Test");
}

TEST(AVIFCodec, ProfileOfAnRGBSpaceTravelsAndOtherModelsBecomeSRGB) {
    const auto srgbProfile = ColorSpace::sRGB().iccData();
    ASSERT_TRUE(srgbProfile);
    const DecodedImage decoded = AVIFCodec::decode(AVIFCodec::encode(decodedImage(gradient(8, 8, ColorSpace::sRGB())), Quality::balanced, false));
    EXPECT_EQ(decoded.image.colorSpace().iccData(), srgbProfile);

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
    const ByteString good = AVIFCodec::encode(decodedImage(gradient(8, 8, ColorSpace::sRGB())), Quality::smallest, false);
    for (const ByteString& bad : {ByteString{}, png, ByteString(good.begin(), good.begin() + good.size() / 2)}) {
        try {
            AVIFCodec::decode(bad);
            ADD_FAILURE() << "decoded " << bad.size() << " bytes";
        } catch (const CodecError& error) {
            EXPECT_EQ(error.kind(), CodecError::Kind::invalidInput);
        }
    }
}

}  // namespace
}  // namespace mirelo
