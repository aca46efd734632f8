// PNG sources re-encoded from pixels with keepMetadata: text, time and colour chunks that still hold.
#include "mirelo/codecs/PNGCodec.h"

#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/PNGWriter.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/PNGChunks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace mirelo {
namespace {

using Chunk = std::pair<std::string, ByteString>;

// Text with NULs inside has to arrive as a string_view of explicit length; a bare literal would
// end at its first NUL.
ByteString bytes(std::string_view text) { return ByteString(text.begin(), text.end()); }

ByteString zTXt() {
    const std::string text = "A long comment, compressed as zTXt chunks are.";
    // compress2 takes the buffer's capacity in length and overwrites it with the size it wrote, so
    // the buffer starts at zlib's worst case and is trimmed afterwards. Without the trim, padding
    // would follow the stream in the chunk.
    uLongf length = compressBound(text.size());
    ByteString packed(length);
    EXPECT_EQ(compress2(packed.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9), Z_OK);
    packed.resize(length);
    // Nine bytes: the seven letters, the NUL that ends the keyword, and compression method 0.
    ByteString data = bytes(std::string_view("Comment\0\0", 9));
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

// The lengths count the embedded NULs: five letters, one NUL and 15 characters of text make 21 for
// the title. holds() compares type and data byte for byte, so a chunk counts as kept only if it
// comes through unaltered.
const std::vector<Chunk> textChunks = {
    {"tEXt", bytes(std::string_view("Title\0Harbour at dawn", 21))},
    {"zTXt", zTXt()},
    {"iTXt", bytes(std::string_view("Author\0\0\0en\0Autor\0Ana", 21))},
    {"tIME", ByteString{0x07, 0xE8, 5, 6, 7, 8, 9}},
};

// PNG stores integers most significant byte first: 45455 is 0xB18F and becomes 00 00 B1 8F.
ByteString be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

ByteString cHRM() {
    ByteString data;
    // White point, red, green and blue as x, y pairs, scaled by 100000 as PNG stores them: 31270
    // is 0.3127. Eight values of four bytes give 32 bytes of data.
    for (std::uint32_t v : {31270u, 32900u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) {
        const ByteString b = be32(v);
        data.insert(data.end(), b.begin(), b.end());
    }
    return data;
}

// The gamma is 1/2.2 times 100000. Both chunks are expected to stay or go together, since a case
// has one colourKept flag for the two.
const std::vector<Chunk> colourChunks = {{"gAMA", be32(45455)}, {"cHRM", cHRM()}};

// With few, two colours: the optimiser's palette route.
Bitmap pattern(PixelLayout layout, ColorSpace space, bool few = false) {
    Bitmap bitmap(24, 12, layout, std::move(space));
    for (std::int64_t y = 0; y < bitmap.height(); ++y)
        for (std::int64_t x = 0; x < bitmap.width(); ++x) {
            std::uint8_t* p = bitmap.row(y) + x * bitmap.bytesPerPixel();
            // In two-colour mode x / 12 is 0 in the left half and 1 in the right, so the first
            // channel is 0 or 200. The gradient may pass 255 and wraps in the cast: x 23, y 11,
            // channel 2 gives 230 + 33 + 80 = 343, stored as 87.
            for (std::size_t c = 0; c < bitmap.bytesPerPixel(); ++c)
                p[c] = std::uint8_t(few ? (x / 12) * 200 + c * 20 : x * 10 + y * 3 + c * 40);
            // Premultiplied colours may not exceed their alpha, so full alpha makes any pattern
            // value valid.
            if (layout == PixelLayout::rgba8Premultiplied) p[3] = 255;
        }
    return bitmap;
}

// A PNG of the bitmap with the colour chunks and an optional EXIF block before the pixels, and the text
// chunks after them, where writers often put them.
ByteString sourcePNG(const Bitmap& bitmap, std::int64_t orientation, bool sRGBChunk) {
    ByteString file = pngwrite::writePNG(bitmap, {});
    ByteString head;
    if (sRGBChunk) png::appendChunk(head, png::chunkType("sRGB"), ByteString{0});
    // The four letters of the type are read as one big-endian number: gAMA becomes 0x67414D41.
    for (const auto& [type, data] : colourChunks) png::appendChunk(head, png::readBE32(bytes(type).data()), data);
    // Orientation 1 is upright, the EXIF default, so such sources carry no eXIf chunk.
    if (orientation != 1) {
        PropertyMap properties;
        properties[std::string(property::orientation)] = orientation;
        png::appendChunk(head, png::chunkType("eXIf"), exif::write(properties));
    }
    // PNG requires the colour chunks to come before the palette and the image data.
    file.insert(file.begin() + png::afterHeaderOffset, head.begin(), head.end());
    ByteString tail;
    for (const auto& [type, data] : textChunks) png::appendChunk(tail, png::readBE32(bytes(type).data()), data);
    // The closing IEND chunk has no data and takes 12 bytes: length, type and CRC of four each.
    // Inserting in front of it keeps IEND last.
    file.insert(file.end() - 12, tail.begin(), tail.end());
    return file;
}

std::vector<Chunk> chunksOf(const ByteString& file) {
    std::vector<Chunk> out;
    png::ChunkReader reader(file);
    while (auto chunk = reader.next())
        out.push_back({png::chunkName(chunk->type), ByteString(chunk->data.begin(), chunk->data.end())});
    return out;
}

bool holds(const std::vector<Chunk>& chunks, const Chunk& wanted) {
    return std::find(chunks.begin(), chunks.end(), wanted) != chunks.end();
}

TEST(PNGMetadataChunks, KeptWhereTheyStillDescribeTheReencodedPixels) {
    struct Case {
        std::string name;
        PixelLayout layout;
        ColorSpace space;
        std::int64_t orientation;
        bool sRGBChunk;
        bool resize;
        bool keepMetadata;
        // Expected for every entry of textChunks and of colourChunks; false demands that the chunk
        // is absent, not just changed.
        bool textKept, colourKept;
        bool few = false;
    };
    const std::vector<Case> cases = {
        {"resized", PixelLayout::rgba8Premultiplied, ColorSpace::sRGB(), 1, false, true, true, true, true},
        {"few colours", PixelLayout::rgba8Premultiplied, ColorSpace::sRGB(), 1, false, true, true, true, true, true},
        {"turned upright", PixelLayout::rgba8Premultiplied, ColorSpace::sRGB(), 6, false, false, true, true, true},
        // Resizing draws grey pixels into sRGB, which the source's gamma no longer describes.
        {"grey resized into sRGB", PixelLayout::grey8, ColorSpace::deviceGray(), 1, false, true, true, true, false},
        // The sRGB chunk overrides gamma and chromaticities; the output describes sRGB as before.
        {"sRGB chunk decides", PixelLayout::rgba8Premultiplied, ColorSpace::sRGB(), 1, true, true, true, true, false},
        {"metadata off", PixelLayout::rgba8Premultiplied, ColorSpace::sRGB(), 6, false, true, false, false, false},
    };
    for (const Case& c : cases)
        for (Quality quality : {Quality::smallest, Quality::highest}) {
            const std::string name = c.name + " at level " + std::to_string(rawValue(quality));
            DecodedImage decoded = ImageCodec::decode(sourcePNG(pattern(c.layout, c.space, c.few), c.orientation, c.sRGBChunk));
            // Stops here if the EXIF block was not read back, as the turned case would then prove
            // nothing.
            ASSERT_EQ(decoded.orientation(), c.orientation) << name;
            // 50 is a percentage: the 24 by 12 pattern becomes 12 by 6. Without this step the
            // decoded image goes to the encoder with its orientation still set.
            if (c.resize)
                decoded = ImageProcessor::resize(std::move(decoded), ResizeSpec{ResizeMode::scale, 50, {}, {}},
                                                 ResizeFit::cover, false)
                              .image;
            const std::vector<Chunk> out =
                chunksOf(PNGCodec::encodePNG(decoded, quality, c.keepMetadata, std::nullopt));
            for (const Chunk& chunk : textChunks) EXPECT_EQ(holds(out, chunk), c.textKept) << name << " " << chunk.first;
            for (const Chunk& chunk : colourChunks)
                EXPECT_EQ(holds(out, chunk), c.colourKept) << name << " " << chunk.first;
        }
}

TEST(PNGMetadataChunks, XMPTravelsOnceAndUpdated) {
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" exif:PixelXDimension=\"24\"/></rdf:RDF></x:xmpmeta>";
    ByteString file = pngwrite::writePNG(pattern(PixelLayout::rgba8Premultiplied, ColorSpace::sRGB()), {});
    ByteString chunk;
    // The 17-letter keyword and its NUL, two zero bytes for no compression, then a NUL each for
    // the empty language and translated keyword: 22 bytes before the packet.
    ByteString data = bytes(std::string_view("XML:com.adobe.xmp\0\0\0\0\0", 22));
    data.insert(data.end(), packet.begin(), packet.end());
    png::appendChunk(chunk, png::chunkType("iTXt"), data);
    file.insert(file.end() - 12, chunk.begin(), chunk.end());

    const DecodedImage resized = ImageProcessor::resize(ImageCodec::decode(file), ResizeSpec{ResizeMode::scale, 50, {}, {}},
                                                        ResizeFit::cover, false)
                                     .image;
    const std::vector<Chunk> out = chunksOf(PNGCodec::encodePNG(resized, Quality::balanced, true, std::nullopt));
    // The source has no other iTXt chunk, so the first letter is enough to tell XMP; the size
    // check comes first and makes reading it valid.
    const auto isXMP = [](const Chunk& c) { return c.first == "iTXt" && c.second.size() > 17 && c.second[0] == 'X'; };
    // Must be an assertion that ends the test: with no match, the next line would dereference
    // end().
    ASSERT_EQ(std::count_if(out.begin(), out.end(), isXMP), 1);
    const Chunk& xmpChunk = *std::find_if(out.begin(), out.end(), isXMP);
    const std::string written(xmpChunk.second.begin(), xmpChunk.second.end());
    // Half of the 24 pixels the source packet states, so a packet copied over unchanged fails
    // here.
    EXPECT_NE(written.find("exif:PixelXDimension=\"12\""), std::string::npos);
}

}  // namespace
}  // namespace mirelo
