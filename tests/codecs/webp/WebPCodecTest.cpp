// WebP outputs of decoded images: orientation, the profile of the working space, and EXIF only when kept.
#include <gtest/gtest.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <optional>
#include <string>

#include "mirelo/codecs/WebPCodec.h"
#include "mirelo/imaging/Exif.h"

namespace mirelo {
namespace {

// These tests encode a synthetic gradient with WebPCodec and inspect the finished file through
// libwebp's own readers, independently of this library's decoder. gradient supplies an image with
// orientation and camera data, and chunk pulls a named chunk out of the container. Together they
// check that the pixels are turned upright, that the EXIF agrees with the turned image, and that
// the colour profile is present even when metadata is dropped.
DecodedImage gradient(std::int64_t width, std::int64_t height, PixelLayout layout, std::int64_t orientation) {
    Bitmap bitmap(width, height, layout, layout == PixelLayout::grey8 ? ColorSpace::deviceGray() : ColorSpace::sRGB());
    const std::size_t bpp = bitmap.bytesPerPixel();
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.row(y) + bpp * x;
            // Index 3 is alpha and exists only in the four-byte layout; grey has one byte per
            // pixel and stops at index 0. The largest value, for 30 × 20, is 30 + 29 + 38 = 97, so
            // nothing overflows.
            for (std::size_t c = 0; c < bpp; ++c) p[c] = static_cast<std::uint8_t>(c == 3 ? 255 : 30 + x + 2 * y);
        }
    PropertyMap properties;
    properties[std::string(property::orientation)] = orientation;
    PropertyMap tiff;
    // The orientation is kept in two places, as in a decoded file, so the encoder has to correct
    // the TIFF copy as well.
    tiff[std::string(property::tiffOrientation)] = orientation;
    tiff["Make"] = "Mirelo Test Camera";
    properties[std::string(property::tiffDictionary)] = tiff;
    return DecodedImage{std::move(bitmap), std::move(properties), ImageFormat::jpeg, 1, std::nullopt};
}

std::optional<ByteString> chunk(const ByteString& file, const char* code) {
    const WebPData data{file.data(), file.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr) return std::nullopt;
    std::optional<ByteString> out;
    WebPChunkIterator it;
    // Chunk numbers start at 1. The bytes are copied because the iterator points into the file's
    // data and is released before the return.
    if (WebPDemuxGetChunk(demux, code, 1, &it)) out = ByteString(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    WebPDemuxDelete(demux);
    return out;
}

TEST(WebPCodec, OrientsThePixelsAndRecordsTheUprightExif) {
    // Orientation 8 is a quarter turn, so the stored 30 × 20 has to come out as 20 × 30.
    const ByteString file = WebPCodec::encode(gradient(30, 20, PixelLayout::rgba8Premultiplied, 8), Quality::compact, true);
    int width = 0, height = 0;
    ASSERT_TRUE(WebPGetInfo(file.data(), file.size(), &width, &height));
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 30);

    const auto exifChunk = chunk(file, "EXIF");
    ASSERT_TRUE(exifChunk);
    ASSERT_GE(exifChunk->size(), 4u);
    const std::string mark(exifChunk->begin(), exifChunk->begin() + 2);
    // A WebP EXIF chunk starts directly with the TIFF byte-order mark, without the Exif header
    // that JPEG puts before it.
    EXPECT_TRUE(mark == "II" || mark == "MM");
    const PropertyMap read = exif::read(*exifChunk);
    const PropertyMap tiff = subDictionary(read, property::tiffDictionary);
    // The pixels are already upright, so keeping 8 here would make a viewer turn them a second
    // time.
    EXPECT_EQ(numberAt(tiff, property::tiffOrientation), 1.0);
    ASSERT_NE(tiff.find("Make"), tiff.end());
    const PropertyMap exifGroup = subDictionary(read, property::exifDictionary);
    // The recorded dimensions have to follow the turn too: 20 × 30, not the 30 × 20 of the input.
    EXPECT_EQ(numberAt(exifGroup, property::exifPixelXDimension), 20.0);
    EXPECT_EQ(numberAt(exifGroup, property::exifPixelYDimension), 30.0);
}

TEST(WebPCodec, CarriesTheWorkingProfileAndNoExifWithoutMetadata) {
    const ByteString srgbProfile = ColorSpace::sRGB().iccData().value_or(ByteString{});
    // Without this check an empty profile could be compared with an empty chunk and prove nothing.
    ASSERT_FALSE(srgbProfile.empty());
    for (const PixelLayout layout : {PixelLayout::rgba8Premultiplied, PixelLayout::grey8}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const ByteString file = WebPCodec::encode(gradient(16, 16, layout, 1), Quality::balanced, false);
        // A missing chunk is an empty optional and never equals the profile. The grey image is
        // expected to carry the sRGB profile as well, although its bitmap is in device grey.
        EXPECT_EQ(chunk(file, "ICCP"), srgbProfile);
        EXPECT_FALSE(chunk(file, "EXIF"));
    }
}

}  // namespace
}  // namespace mirelo
