// XMP and IPTC of a source carried into every output format that can hold them, updated for the output.
#include "ImageFixtures.h"
#include "mirelo/codecs/DocumentCodec.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/SystemImageWriter.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/Iptc.h"
#include "mirelo/imaging/Xmp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mirelo {
namespace {

using fixtures::Bytes;

// Describes a 32 × 16 picture stored turned (orientation 6), as cameras write it: the size in the attribute
// form, the orientation and the TIFF size as elements.
const std::string sourcePacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    " <rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
    "   xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "   exif:PixelXDimension=\"32\" exif:PixelYDimension=\"16\">\n"
    "  <tiff:Orientation>6</tiff:Orientation><tiff:ImageWidth>32</tiff:ImageWidth>\n"
    "  <tiff:ImageLength>16</tiff:ImageLength>\n"
    "  <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour at dawn</rdf:li></rdf:Alt></dc:title>\n"
    " </rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

// IPTC-IIM: the record version, a caption, and 2:131 saying landscape, as the stored picture is.
const Bytes sourceRecords = {0x1C, 2, 0,   0, 2, 0, 4, 0x1C, 2, 120, 0, 7, 'H', 'a', 'r',
                             'b',  'o', 'u', 'r', 0x1C, 2, 131, 0, 1, 'L'};

// Builds one JPEG marker segment: 0xFF, the marker, a big-endian length, then the payload. The
// length counts its own two bytes but not the marker, so a 10-byte payload is announced as 00 0C.
// Two bytes hold at most 65535, so a payload can have up to 65533 bytes; a longer one would get a
// length that no longer matches it.
Bytes segment(std::uint8_t marker, const Bytes& payload) {
    Bytes out{0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
              static_cast<std::uint8_t>(payload.size() + 2)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A JPEG with EXIF orientation 6, an XMP APP1 and a Photoshop APP13 holding the IPTC records.
Bytes sourceJPEG() {
    PropertyMap exifProperties;
    exifProperties[std::string(property::orientation)] = std::int64_t{6};
    Bytes file = fixtures::jpeg(32, 16, [](int x, int y) { return fixtures::quadrants(x, y, 32, 16); }, false,
                                exif::app1Payload(exifProperties));
    // The prefix is what tells an XMP APP1 from the EXIF one, as both use marker 0xE1.
    Bytes xmpPayload(xmp::app1Prefix.begin(), xmp::app1Prefix.end());
    xmpPayload.insert(xmpPayload.end(), sourcePacket.begin(), sourcePacket.end());
    Bytes extra = segment(0xE1, xmpPayload);
    const Bytes app13 = segment(0xED, iptc::app13Payload(sourceRecords));
    extra.insert(extra.end(), app13.begin(), app13.end());
    // Offset 2 is just behind the two-byte start-of-image marker, so both segments stand ahead of
    // everything else in the file, including the EXIF. Inserting at 0 would leave a file that no
    // longer starts as a JPEG.
    file.insert(file.begin() + 2, extra.begin(), extra.end());
    return file;
}

// Reads four bytes, most significant first; the caller makes sure that they exist. Each byte is
// widened to unsigned 32 bits before its shift, because a value of 0x80 or more shifted by 24
// would not fit a signed int.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The "xml " box of a JPEG XL container, which our JPEG XL decoder does not read.
std::string jxlXMLBox(const Bytes& file) {
    std::size_t p = 0;
    // A box header takes at least 8 bytes, a 32-bit size and a four-letter type. Fewer bytes than
    // that at the end are not looked at.
    while (p + 8 <= file.size()) {
        std::uint64_t size = be32(&file[p]);
        std::size_t header = 8;
        // Size 1 announces that the real size follows the type as 64 bits, which makes the header
        // 16 bytes long.
        if (size == 1 && p + 16 <= file.size()) {
            size = std::uint64_t{be32(&file[p + 8])} << 32 | be32(&file[p + 12]);
            header = 16;
        }
        // Size 0 means that the box runs to the end of the file.
        if (size == 0) size = file.size() - p;
        // A size below the header length could leave p where it is and loop forever. The other
        // bound is compared with what remains instead of adding to p, since a huge 64-bit size
        // could wrap the sum round and pass.
        if (size < header || size > file.size() - p) break;
        if (std::memcmp(&file[p + 4], "xml ", 4) == 0)
            return std::string(file.begin() + static_cast<std::ptrdiff_t>(p + header),
                               file.begin() + static_cast<std::ptrdiff_t>(p + size));
        // The size includes the header, so this lands on the next box.
        p += size;
    }
    return {};
}

// Gives the packet found in an encoded file, or an empty string if there is none, so both tests
// can treat empty as not carried. JPEG XL is searched box by box; every other format goes through
// our own decoder and its xmpPacket property.
std::string carriedXMP(const Bytes& file, ImageFormat format) {
    if (format == ImageFormat::jxl) return jxlXMLBox(file);
    const PropertyMap properties = ImageCodec::decode(file).properties;
    const auto found = properties.find(property::xmpPacket);
    return found != properties.end() && found->second.text() ? *found->second.text() : std::string();
}

// Keeps absent records apart from present but empty ones: nullopt comes back when the property is
// not there or does not hold bytes.
std::optional<Bytes> carriedIPTC(const Bytes& file) {
    const PropertyMap properties = ImageCodec::decode(file).properties;
    const auto found = properties.find(property::iptcData);
    if (found == properties.end() || !found->second.bytes()) return std::nullopt;
    return *found->second.bytes();
}

// HEIC output depends on what the system can write, so its cases are skipped where it cannot. The
// other formats are expected to work everywhere.
bool writable(ImageFormat format) { return format != ImageFormat::heic || SystemImageWriter::canWrite(format); }

// Pins down the starting point of the tests below: reading returns packet and records byte for
// byte, still with orientation 6 and landscape. Any change seen in an output was therefore made on
// the way out.
TEST(MetadataCarry, JPEGSourceReadsItsXMPAndIPTC) {
    const PropertyMap properties = ImageCodec::decode(sourceJPEG()).properties;
    ASSERT_TRUE(properties.contains(property::xmpPacket));
    EXPECT_EQ(*properties.at(std::string(property::xmpPacket)).text(), sourcePacket);
    ASSERT_TRUE(properties.contains(property::iptcData));
    EXPECT_EQ(*properties.at(std::string(property::iptcData)).bytes(), sourceRecords);
}

// Scaling by 50 percent, with no explicit width or height.
const ResizeSpec halved{ResizeMode::scale, 50, std::nullopt, std::nullopt};

// Every output holds the source's packet where its readers look, saying what the output is.
TEST(MetadataCarry, XMPAndIPTCReachEveryFormatUpdated) {
    const Bytes source = sourceJPEG();
    const DecodedImage decoded = ImageCodec::decode(source);
    // Upright (16 × 32) and halved: 8 × 16.
    const DecodedImage resized = ImageProcessor::resize(decoded, halved, ResizeFit::cover, false).image;
    // The pipeline sends JPEG XL and TIFF targets through the document codec, which resizes each frame.
    const auto throughDocument = [&](ImageFormat format) {
        // Stays unset for the whole call, so the encoder runs to its end.
        const CancellationFlag nobodyCancels;
        // The document route takes the source bytes along with the decoded image and does the
        // halving itself, which is why it gets the unresized picture.
        return DocumentCodec::encode(decoded, source, format, halved, ResizeFit::cover, false, Quality::balanced, true,
                                     nobodyCancels);
    };
    struct Case {
        ImageFormat format;
        const DecodedImage* image;  // null: the document route
        int orientation, width, height;
        bool holdsIPTC;
    };
    // The decoded image is still stored as 32 × 16 with orientation 6. Encoders that turn the
    // pixels give 16 × 32 and orientation 1, or 8 × 16 after halving, and the packet has to say
    // the same.
    const std::vector<Case> cases = {
        {ImageFormat::jpeg, &decoded, 1, 16, 32, true},  {ImageFormat::jpeg, &resized, 1, 8, 16, true},
        {ImageFormat::png, &resized, 1, 8, 16, false},   {ImageFormat::webp, &resized, 1, 8, 16, false},
        {ImageFormat::avif, &resized, 1, 8, 16, false},  {ImageFormat::jxl, &resized, 1, 8, 16, false},
        {ImageFormat::tiff, &resized, 1, 8, 16, true},   {ImageFormat::heic, &resized, 1, 8, 16, false},
        {ImageFormat::jxl, nullptr, 1, 8, 16, false},    {ImageFormat::tiff, nullptr, 1, 8, 16, true},
        // The system writers store the pixels as they are and carry the orientation instead.
        {ImageFormat::tiff, &decoded, 6, 32, 16, true},  {ImageFormat::heic, &decoded, 6, 32, 16, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(rawValue(c.format)) + (c.image ? " " : " document ") + std::to_string(c.width);
        // This only skips the row; the rest of the table still runs.
        if (!writable(c.format)) continue;
        const Bytes out = c.image ? ImageCodec::encode(*c.image, c.format, Quality::balanced, true, "FFFFFF")
                                  : throughDocument(c.format);
        const std::string packet = carriedXMP(out, c.format);
        ASSERT_FALSE(packet.empty()) << name;
        // Each field is looked for in the form the source packet uses, elements for the TIFF
        // fields and attributes for the EXIF size. The test thus also fails if an update changes
        // the form or leaves the old number in place.
        EXPECT_NE(packet.find("<tiff:Orientation>" + std::to_string(c.orientation) + "</tiff:Orientation>"),
                  std::string::npos) << name;
        EXPECT_NE(packet.find("exif:PixelXDimension=\"" + std::to_string(c.width) + "\""), std::string::npos) << name;
        EXPECT_NE(packet.find("exif:PixelYDimension=\"" + std::to_string(c.height) + "\""), std::string::npos) << name;
        EXPECT_NE(packet.find("<tiff:ImageWidth>" + std::to_string(c.width) + "</tiff:ImageWidth>"),
                  std::string::npos) << name;
        EXPECT_NE(packet.find("<tiff:ImageLength>" + std::to_string(c.height) + "</tiff:ImageLength>"),
                  std::string::npos) << name;
        // The title has nothing to do with the picture's size, so it must survive the rewriting.
        EXPECT_NE(packet.find("Harbour at dawn"), std::string::npos) << name;
        if (!c.holdsIPTC) continue;
        const auto records = carriedIPTC(out);
        ASSERT_TRUE(records) << name;
        // Shown upright, the picture is now portrait.
        Bytes expected = sourceRecords;
        // The last byte of the records is the value of 2:131. It turns from L to P in the
        // orientation 6 rows too: those store 32 × 16 but are shown as 16 × 32.
        expected.back() = 'P';
        // A TIFF may pad the records to whole longs.
        ASSERT_GE(records->size(), expected.size()) << name;
        // Compares only as many bytes as were expected, which leaves room for padding behind them.
        EXPECT_EQ(Bytes(records->begin(), records->begin() + static_cast<std::ptrdiff_t>(expected.size())), expected)
            << name;
    }
}

// The decoded image still holds packet and records here; the false passed to the encoder is all
// that keeps them out of the file.
TEST(MetadataCarry, NothingCarriedWithoutKeepMetadata) {
    const DecodedImage decoded = ImageCodec::decode(sourceJPEG());
    for (ImageFormat format : {ImageFormat::jpeg, ImageFormat::png, ImageFormat::webp, ImageFormat::avif,
                               ImageFormat::jxl, ImageFormat::tiff, ImageFormat::heic}) {
        if (!writable(format)) continue;
        const Bytes out = ImageCodec::encode(decoded, format, Quality::balanced, false, "FFFFFF");
        EXPECT_EQ(carriedXMP(out, format), "") << rawValue(format);
        // JPEG XL is left out, as no JPEG XL row in the table above expects IPTC either.
        if (format != ImageFormat::jxl) EXPECT_FALSE(carriedIPTC(out)) << rawValue(format);
    }
}

// Changes the values in place as text: prefix, quotes, spacing and all other content must come
// back unchanged, which is why whole strings are compared.
TEST(XmpImageFields, RewritesOnlyTheFieldsPresentInEitherForm) {
    struct Case {
        std::string name, packet, expected;
    };
    // One namespace is declared in double quotes and the other in single quotes, so the cases
    // using both prefixes need both styles to be understood.
    const std::string ns = "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:exif='http://ns.adobe.com/exif/1.0/'";
    const std::vector<Case> cases = {
        {"attributes", "<d " + ns + " tiff:Orientation=\"8\" exif:PixelXDimension = '10' exif:PixelYDimension=\"20\"/>",
         "<d " + ns + " tiff:Orientation=\"1\" exif:PixelXDimension = '3' exif:PixelYDimension=\"4\"/>"},
        {"elements", "<d " + ns + "><tiff:Orientation>8</tiff:Orientation><tiff:ImageLength>9</tiff:ImageLength></d>",
         "<d " + ns + "><tiff:Orientation>1</tiff:Orientation><tiff:ImageLength>4</tiff:ImageLength></d>"},
        {"own prefix", "<d xmlns:t=\"http://ns.adobe.com/tiff/1.0/\" t:Orientation=\"3\"/>",
         "<d xmlns:t=\"http://ns.adobe.com/tiff/1.0/\" t:Orientation=\"1\"/>"},
        {"absent fields are not added", "<d " + ns + " dc:title=\"x\"/>", "<d " + ns + " dc:title=\"x\"/>"},
        {"undeclared prefix is not ours", "<d tiff:Orientation=\"6\"/>", "<d tiff:Orientation=\"6\"/>"},
        {"longer names are other fields", "<d " + ns + " tiff:OrientationX=\"6\"/>", "<d " + ns + " tiff:OrientationX=\"6\"/>"},
        {"empty element untouched, later ones still set",
         "<d " + ns + "><tiff:Orientation/><tiff:Orientation>8</tiff:Orientation></d>",
         "<d " + ns + "><tiff:Orientation/><tiff:Orientation>1</tiff:Orientation></d>"},
        {"element with children untouched", "<d " + ns + "><tiff:Orientation><rdf:value>6</rdf:value></tiff:Orientation></d>",
         "<d " + ns + "><tiff:Orientation><rdf:value>6</rdf:value></tiff:Orientation></d>"},
    };
    // The three numbers are orientation, width and height. In the first case Orientation 8 becomes
    // 1, PixelXDimension 10 becomes 3 and PixelYDimension 20 becomes 4.
    for (const Case& c : cases) EXPECT_EQ(xmp::withImageFields(c.packet, {1, 3, 4}), c.expected) << c.name;
}

TEST(IptcRecords, ImageResourcesAndShownSize) {
    // A resource before the IPTC one, with an odd-length name and an odd size, both padded.
    Bytes resources = {'8', 'B', 'I', 'M', 0x03, 0xED, 1, 'a', 0, 0, 0, 3, 1, 2, 3, 0};
    const Bytes app13 = iptc::app13Payload(sourceRecords);
    // Drops the APP13 prefix, as fromImageResources expects the bare resource blocks. The block in
    // front takes 16 bytes: 4 for the signature, 2 for the id, 2 for the name, 4 for the size and
    // 3 of data with 1 of padding. A walk that forgets the padding misses the next signature.
    resources.insert(resources.end(), app13.begin() + static_cast<std::ptrdiff_t>(iptc::app13Prefix.size()), app13.end());
    const auto records = iptc::fromImageResources(resources);
    ASSERT_TRUE(records);
    EXPECT_EQ(*records, sourceRecords);
    // Without the last 8 bytes the IPTC block announces more data than is left, so nothing is
    // returned rather than a shortened list.
    EXPECT_FALSE(iptc::fromImageResources(Bytes(resources.begin(), resources.end() - 8)));
    // This block announces 0xFF000000 bytes and has none, so the size must be checked against the
    // remaining bytes before it is used.
    EXPECT_FALSE(iptc::fromImageResources(Bytes{'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0xFF, 0, 0, 0}));

    // Wider than tall gives L, taller than wide P and equal sides S.
    EXPECT_EQ(iptc::withShownSize(sourceRecords, 2, 1).back(), 'L');
    EXPECT_EQ(iptc::withShownSize(sourceRecords, 1, 2).back(), 'P');
    EXPECT_EQ(iptc::withShownSize(sourceRecords, 2, 2).back(), 'S');
    // A record cut short ends the walk with the bytes as they were.
    const Bytes cut(sourceRecords.begin(), sourceRecords.end() - 1);
    // The cut takes the value of 2:131 away while its header still announces one byte.
    EXPECT_EQ(iptc::withShownSize(cut, 1, 2), cut);
}

}  // namespace
}  // namespace mirelo
