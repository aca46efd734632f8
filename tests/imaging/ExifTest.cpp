// The EXIF writer and reader agree with each other, and the reader survives hostile blocks.
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Xmp.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

// Puts one property map with TIFF, EXIF and GPS groups through the EXIF writer and reader, and
// then through the XMP serialiser. The pair app1Payload and merge works on a block with the
// six-byte Exif prefix and fills an existing map, while write and read work on the bare block and
// return a new map. The sample mixes text, fractions, a negative number, lists and markup
// characters, and it is also the material that gets cut and scrambled to test the reader.
PropertyMap sample() {
    PropertyMap p;
    p[std::string(property::tiffDictionary)] = PropertyMap{
        {"Make", "Mirelo Camera"}, {"Model", "M-1"}, {"Orientation", std::int64_t{8}},
        {"XResolution", 300.0}, {"YResolution", 300.0}, {"ResolutionUnit", std::int64_t{2}},
        {"DateTime", "2024:05:06 07:08:09"}};
    p[std::string(property::exifDictionary)] = PropertyMap{
        {"ExposureTime", 0.004}, {"FNumber", 2.8}, {"ISOSpeedRatings", PropertyList{std::int64_t{200}}},
        {"ExposureBiasValue", -0.7}, {"PixelXDimension", std::int64_t{4000}}, {"PixelYDimension", std::int64_t{3000}},
        {"ExifVersion", PropertyList{std::int64_t{2}, std::int64_t{3}, std::int64_t{2}}}, {"UserComment", "hello"},
        {"LensModel", "50mm & more <f/1.8>"}};
    p[std::string(property::gpsDictionary)] = PropertyMap{
        {"Latitude", 48.8582}, {"LatitudeRef", "N"}, {"Longitude", 2.2945}, {"LongitudeRef", "E"},
        {"Altitude", 35.5}, {"TimeStamp", "12:34:56.00"}, {"GPSVersion", PropertyList{std::int64_t{2}, std::int64_t{3}, std::int64_t{0}, std::int64_t{0}}}};
    return p;
}

TEST(Exif, WrittenBlockReadsBack) {
    const PropertyMap in = sample();
    const ByteString app1 = exif::app1Payload(in);
    ASSERT_GT(app1.size(), 6u);
    // The explicit length 6 matters: the literal contains two zero bytes, and a string built
    // without it would stop after "Exif".
    EXPECT_EQ(std::string(app1.begin(), app1.begin() + 6), std::string("Exif\0\0", 6));
    PropertyMap out;
    exif::merge(out, app1);

    // Orientation and resolution were given only inside the TIFF group, but reading also lifts
    // them to top-level keys. ResolutionUnit 2 means inches, so 300 needs no conversion to dpi.
    EXPECT_EQ(numberAt(out, property::orientation), 8);
    EXPECT_EQ(numberAt(out, property::dpiWidth), 300.0);
    const PropertyMap tiff = subDictionary(out, property::tiffDictionary);
    EXPECT_EQ(*tiff.at("Make").text(), "Mirelo Camera");
    EXPECT_EQ(*tiff.at("DateTime").text(), "2024:05:06 07:08:09");
    const PropertyMap e = subDictionary(out, property::exifDictionary);
    // EXIF stores these fractions as a ratio of two integers, so they are compared with a
    // tolerance instead of exactly.
    EXPECT_NEAR(*numberAt(e, "ExposureTime"), 0.004, 1e-9);
    EXPECT_NEAR(*numberAt(e, "FNumber"), 2.8, 1e-9);
    EXPECT_NEAR(*numberAt(e, "ExposureBiasValue"), -0.7, 1e-9);
    EXPECT_EQ(numberAt(e, "PixelXDimension"), 4000);
    // Written as a list of one; numberAt still gets 200 from what comes back.
    EXPECT_EQ(numberAt(e, "ISOSpeedRatings"), 200);
    EXPECT_EQ(e.at("ExifVersion"), PropertyValue(PropertyList{std::int64_t{2}, std::int64_t{3}, std::int64_t{2}}));
    EXPECT_EQ(*e.at("UserComment").text(), "hello");
    const PropertyMap gps = subDictionary(out, property::gpsDictionary);
    // Angles are stored as degrees, minutes and seconds, which loses a little more than a single
    // ratio, hence the wider tolerance.
    EXPECT_NEAR(*numberAt(gps, "Latitude"), 48.8582, 1e-6);
    EXPECT_NEAR(*numberAt(gps, "Longitude"), 2.2945, 1e-6);
    EXPECT_EQ(*gps.at("TimeStamp").text(), "12:34:56.00");
    EXPECT_EQ(*gps.at("LatitudeRef").text(), "N");
}

TEST(Exif, TopLevelOrientationIsWrittenWhenTheGroupHasNone) {
    PropertyMap p{{std::string(property::orientation), std::int64_t{3}}};
    PropertyMap back = exif::read(exif::write(p));
    EXPECT_EQ(numberAt(subDictionary(back, property::tiffDictionary), "Orientation"), 3);
}

TEST(Exif, HostileBlocksAreSkippedNotFollowed) {
    ByteString block = exif::write(sample());
    // Every truncation and a scrambled copy at each offset: the reader must only ever return.
    for (std::size_t n = 0; n < block.size(); n += 3) (void)exif::read(std::span(block).first(n));
    // Starting at 8 leaves the byte-order mark and the number 42 intact, so the reader goes on
    // into the damaged entries instead of stopping at the header. Only the first round reaches
    // back into the header, to byte 7.
    for (std::size_t at = 8; at < block.size(); at += 5) {
        ByteString bad = block;
        bad[at] ^= 0xFF;
        bad[at - 1] ^= 0x80;
        (void)exif::read(bad);
    }
    // IFD0 pointing at itself through the EXIF pointer, with a huge count elsewhere.
    ByteString loop{'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0,
                    0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0,
                    0x0F, 0x01, 2, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xF0, 0xFF, 0xFF, 0xFF,
                    0, 0, 0, 0};
    PropertyMap out = exif::read(loop);
    // The entry with the oversized count is dropped, and the directory that points at itself does
    // not keep read from returning.
    EXPECT_FALSE(subDictionary(out, property::tiffDictionary).contains("Make"));
    EXPECT_TRUE(exif::read(ByteString{'M', 'M', 0, 42}).empty());
}

TEST(Xmp, SerialisesGroupsAsEscapedXmp) {
    const std::string packet = xmp::serialize(sample());
    EXPECT_NE(packet.find("<?xpacket begin="), std::string::npos);
    EXPECT_NE(packet.find("tiff:Make=\"Mirelo Camera\""), std::string::npos);
    EXPECT_NE(packet.find("tiff:Orientation=\"8\""), std::string::npos);
    EXPECT_NE(packet.find("exif:PixelXDimension=\"4000\""), std::string::npos);
    // The list 2, 3, 2 is joined into digits and filled to four with a leading zero.
    EXPECT_NE(packet.find("exif:ExifVersion=\"0232\""), std::string::npos);
    // XMP wants degrees and decimal minutes: 48.8582 leaves 0.8582 × 60 = 51.492 minutes, and the
    // N comes from LatitudeRef.
    EXPECT_NE(packet.find("exif:GPSLatitude=\"48,51.492000N\""), std::string::npos);
    EXPECT_NE(packet.find("exifEX:LensModel=\"50mm &amp; more &lt;f/1.8&gt;\""), std::string::npos);
    // The TIFF DateTime goes out under a different name and namespace, with its text unchanged.
    EXPECT_NE(packet.find("xmp:ModifyDate=\"2024:05:06 07:08:09\""), std::string::npos);
    // A map without any of the groups yields an empty string, not a packet with nothing in it.
    EXPECT_TRUE(xmp::serialize(PropertyMap{{"PixelWidth", std::int64_t{3}}}).empty());
}

}  // namespace
}  // namespace mirelo
