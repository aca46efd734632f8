// The JPEG metadata re-mux: EXIF swapped at the marker level, everything else byte for byte.
#include "ImageFixtures.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/JPEGMetadataRemux.h"
#include "mirelo/imaging/Exif.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

ByteString exifPayload(const char* model) {
    return exif::app1Payload({{std::string(property::tiffDictionary), PropertyMap{{"Model", model}}}});
}

// Everything from the first scan on: the compressed data, which the re-mux must never touch.
ByteString scanData(const ByteString& jpeg) {
    for (std::size_t p = 2; p + 4 <= jpeg.size();) {
        if (jpeg[p + 1] == 0xDA) return ByteString(jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.end());
        p += 2 + (static_cast<std::size_t>(jpeg[p + 2]) << 8 | jpeg[p + 3]);
    }
    return {};
}

std::size_t countEXIF(const ByteString& jpeg) {
    std::size_t count = 0;
    for (std::size_t p = 2; p + 10 <= jpeg.size() && jpeg[p + 1] != 0xDA;) {
        if (jpeg[p + 1] == 0xE1 && std::memcmp(jpeg.data() + p + 4, "Exif\0\0", 6) == 0) ++count;
        p += 2 + (static_cast<std::size_t>(jpeg[p + 2]) << 8 | jpeg[p + 3]);
    }
    return count;
}

TEST(JPEGMetadataRemux, ReplacesEXIFAfterTheJFIFSegmentAndKeepsTheScan) {
    const auto pattern = [](int x, int y) { return fixtures::RGBA{static_cast<std::uint8_t>(x * 9), 80, 200, 255}; };
    const ByteString source = fixtures::jpeg(24, 16, pattern, false, exifPayload("Old"));
    ASSERT_EQ(countEXIF(source), 1u);

    const ByteString out = JPEGMetadataRemux::withEXIF(source, exifPayload("New"));
    EXPECT_EQ(countEXIF(out), 1u);
    EXPECT_EQ(scanData(out), scanData(source));
    // libjpeg writes JFIF APP0 first; it stays first, the EXIF segment follows it.
    EXPECT_EQ(out[3], 0xE0);
    const std::size_t second = 4 + (static_cast<std::size_t>(out[4]) << 8 | out[5]);
    EXPECT_EQ(out[second + 1], 0xE1);
    const PropertyMap read = exif::read(*ImageCodec::exifAPP1(out));
    EXPECT_EQ(subDictionary(read, property::tiffDictionary).at("Model"), PropertyValue("New"));
    EXPECT_NO_THROW(ImageCodec::decode(out));
}

TEST(JPEGMetadataRemux, EmptyPayloadDropsEXIFAndBareJPEGsGetItAfterSOI) {
    const auto flat = [](int, int) { return fixtures::RGBA{10, 20, 30, 255}; };
    const ByteString withEXIF = fixtures::jpeg(8, 8, flat, false, exifPayload("Old"));
    EXPECT_EQ(countEXIF(JPEGMetadataRemux::withEXIF(withEXIF, {})), 0u);

    // A JPEG whose first segment is not JFIF: the EXIF goes straight after SOI.
    ByteString bare = fixtures::jpeg(8, 8, flat);
    const std::size_t app0 = 2 + (static_cast<std::size_t>(bare[4]) << 8 | bare[5]);
    bare.erase(bare.begin() + 2, bare.begin() + 2 + static_cast<std::ptrdiff_t>(app0));
    const ByteString out = JPEGMetadataRemux::withEXIF(bare, exifPayload("X"));
    EXPECT_EQ(out[3], 0xE1);
    EXPECT_EQ(scanData(out), scanData(bare));
}

TEST(JPEGMetadataRemux, RefusesWhatIsNotAJPEGHeader) {
    const ByteString good = fixtures::jpeg(8, 8, [](int, int) { return fixtures::RGBA{1, 2, 3, 255}; });
    const std::vector<ByteString> bad{
        {},
        {0xFF, 0xD8},
        ByteString(good.begin(), good.begin() + 20),  // cut inside the header segments
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01},         // a length below 2
        {0x89, 'P', 'N', 'G'},
    };
    for (const ByteString& data : bad) EXPECT_THROW(JPEGMetadataRemux::withEXIF(data, exifPayload("X")), CodecError);
    // A payload that is not EXIF, or that cannot fit one segment.
    EXPECT_THROW(JPEGMetadataRemux::withEXIF(good, ByteString{'X', 'M', 'P'}), CodecError);
    ByteString huge = exifPayload("X");
    huge.resize(70000);
    EXPECT_THROW(JPEGMetadataRemux::withEXIF(good, huge), CodecError);
}

}  // namespace
}  // namespace mirelo
