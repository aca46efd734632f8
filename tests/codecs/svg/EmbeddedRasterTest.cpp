// Which embedded rasters the sanitiser lets through: one table of whole, cut, broken and oversized files.
#include "EmbeddedRaster.h"

#include "ByteFixtures.h"
#include "ImageFixtures.h"
#include "SVGFixtures.h"

#include <gtest/gtest.h>

#include <webp/encode.h>

namespace mirelo {
namespace {

using svgtest::Bytes;

// Opaque, with channels that wrap at 256: x 37 gives 259, stored as 3. The narrowing casts let the
// pattern serve images of any width.
fixtures::RGBA stripes(int x, int y) {
    return {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 13), static_cast<std::uint8_t>(x ^ y), 255};
}

// Alpha equals x, so across the 16-pixel frame it is used for it runs from 0 to 15 over a constant
// colour.
fixtures::RGBA faint(int x, int) { return {9, 8, 7, static_cast<std::uint8_t>(x)}; }

// Alpha varies with both coordinates and wraps: at x 32, y 20 it is 308, stored as 52.
fixtures::RGBA translucent(int x, int y) {
    return {static_cast<std::uint8_t>(x * 5), 90, static_cast<std::uint8_t>(y * 3),
            static_cast<std::uint8_t>(x * 9 + y)};
}

// Works on its own copy, so one fixture can feed several cases. keep must not exceed the size,
// since resize would then lengthen the data instead.
Bytes cut(Bytes data, std::size_t keep) {
    data.resize(keep);
    return data;
}

// The PNG rebuilt chunk by chunk, with `edit` applied to the named chunk's stored form (CRC included).
Bytes editedPNG(const Bytes& file, png::ChunkType type, const std::function<void(Bytes& stored)>& edit) {
    Bytes out;
    png::appendSignature(out);
    for (const auto& chunk : png::readChunks(file, false)) {
        Bytes stored;
        // stored holds the complete chunk: four bytes of length, four of type, the data, then four
        // of CRC. The edits below index into this layout and may also replace it outright.
        png::appendChunk(stored, chunk.type, chunk.data);
        // Runs for every chunk of that type, so image data split over several IDAT chunks is
        // edited in each.
        if (chunk.type == type) edit(stored);
        out.insert(out.end(), stored.begin(), stored.end());
    }
    return out;
}

// XOR with a non-zero value changes the byte whatever it was, so the CRC is certain to mismatch
// while length, type and data stay intact.
void breakCrc(Bytes& stored) { stored.back() ^= 0x5A; }

// Damages the zlib data right behind its header and stores a CRC that matches the damage.
void damageKeepingCrc(Bytes& stored) {
    // Data begins at offset 8 and its two zlib header bytes stay untouched; offsets 12 to 19 are
    // data bytes 4 to 11. The chunk therefore needs at least 12 bytes of data.
    for (std::size_t i = 12; i < 20; ++i) stored[i] ^= 0xFF;
    // A PNG CRC covers type and data but not the length, so the span skips the first four bytes
    // and also leaves out the old CRC at the end: size minus 8.
    const std::uint32_t crc = png::crc32(png::ByteView(stored).subspan(4, stored.size() - 8));
    stored.resize(stored.size() - 4);
    png::appendBE32(stored, crc);
}

// The PNG with a text chunk before its image data.
Bytes withTextChunk(const Bytes& file, bool goodCrc) {
    Bytes out;
    png::appendSignature(out);
    // Keeps the text chunk single when the image data spans several IDAT chunks.
    bool added = false;
    for (const auto& chunk : png::readChunks(file, false)) {
        if (chunk.type == png::types::IDAT && !added) {
            added = true;
            // Seven letters, the NUL separator and 16 characters of text make 24; the explicit
            // length carries the view past the NUL.
            const std::string_view text("Comment\0an embedded note", 24);
            Bytes stored;
            png::appendChunk(stored, png::chunkType("tEXt"),
                             png::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            if (!goodCrc) breakCrc(stored);
            out.insert(out.end(), stored.begin(), stored.end());
        }
        png::appendChunk(out, chunk.type, chunk.data);
    }
    return out;
}

// Changes only the size in the header; the image data remains that of the 4 by 4 picture. Asking
// for 4 by 4 is the control case, showing that the rewriting alone does not get a file rejected.
Bytes pngOfSize(std::uint32_t width, std::uint32_t height) {
    const Bytes small = fixtures::png(4, 4, stripes);
    return editedPNG(small, png::types::IHDR, [&](Bytes& stored) {
        // The IHDR data is 13 bytes long and starts after the chunk's length and type.
        png::ImageHeader header = png::parseImageHeader(png::ByteView(stored).subspan(8, 13));
        header.width = width;
        header.height = height;
        // Rebuilding the chunk from nothing gives it a matching CRC, so a rejection cannot come
        // from the checksum.
        stored.clear();
        png::appendChunk(stored, png::types::IHDR, png::serialize(header));
    });
}

// The IDAT stream cut at its middle, its chunk length and CRC kept consistent, and the file ended there.
Bytes pngCutInsideImageData(const Bytes& file) {
    Bytes out;
    png::appendSignature(out);
    for (const auto& chunk : png::readChunks(file, false)) {
        if (chunk.type == png::types::IDAT) {
            // Returning at the first IDAT drops the chunks behind it, IEND included; the case that
            // wants an IEND adds it again.
            png::appendChunk(out, chunk.type, chunk.data.first(chunk.data.size() / 2));
            return out;
        }
        png::appendChunk(out, chunk.type, chunk.data);
    }
    return out;
}

// The entropy-coded bytes of the first scan, for damaging them in place.
std::size_t firstScanData(const Bytes& jpeg) {
    // Starts behind the two-byte SOI marker and hops from segment to segment. The bound keeps the
    // marker and both length bytes inside the data.
    for (std::size_t i = 2; i + 3 < jpeg.size();) {
        // The big-endian length counts its own two bytes but not the marker: a segment at 2 with
        // length 16 puts the next marker at 2 + 2 + 16 = 20.
        const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
        // 0xDA starts a scan; its header has a length like other segments, and the coded data
        // follows directly.
        if (jpeg[i + 1] == 0xDA) return i + 2 + length;
        i += 2 + length;
    }
    // No scan was found. Zero cannot be a real position, as a file opens with its marker.
    return 0;
}

Bytes lossyWebp(int w, int h, const fixtures::Pattern& pattern) {
    const Bytes rgba = fixtures::pixels(w, h, pattern);
    std::uint8_t* output = nullptr;
    // 80 is the lossy quality and w * 4 the row stride in bytes. The encoder allocates output and
    // returns 0 on failure, which would leave the fixture empty.
    const std::size_t size = WebPEncodeRGBA(rgba.data(), w, h, w * 4, 80, &output);
    Bytes out(output, output + size);
    // The buffer belongs to libwebp's allocator and has to be released with its own function,
    // after the copy above.
    WebPFree(output);
    return out;
}

fixtures::GifFrame gifFrame(int left, int top, int width, int height) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
    // Cycles through indices 0 to 3, which fit a four-colour table.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 4);
    return {left, top, width, height, indices};
}

// A GIF whose logical screen or first image descriptor claims the given size.
Bytes gifClaiming(bool screen, std::uint16_t width, std::uint16_t height) {
    Bytes gif = fixtures::gif(4, 4, {gifFrame(0, 0, 4, 4)});
    // The six-byte signature comes first, then the screen's width and height.
    std::size_t at = 6;
    if (!screen) {
        at = 13 + 3 * 4;           // past the screen and its four-colour table
        while (gif[at] == 0x21) {  // extensions before the image
            // Passes the introducer and the label. What follows is a chain of sub-blocks, each a
            // length byte and that many bytes, ended by a zero length.
            at += 2;
            while (gif[at] != 0) at += gif[at] + 1;
            // Steps over the terminating zero. A graphic control extension shows the sum: 2, then
            // 1 + 4, then 1, is 8 bytes.
            ++at;
        }
        at += 5;  // the separator, left and top
    }
    // GIF stores sizes low byte first: 9000 is 0x2328 and is written as 28 23.
    gif[at] = static_cast<std::uint8_t>(width), gif[at + 1] = static_cast<std::uint8_t>(width >> 8);
    gif[at + 2] = static_cast<std::uint8_t>(height), gif[at + 3] = static_cast<std::uint8_t>(height >> 8);
    return gif;
}

Bytes gifWithoutImages() {
    Bytes gif = svgtest::gifOf();
    // Signature and screen take 13 bytes, which leaves six for a table of two RGB colours. The
    // trailer added next makes a properly ended file that holds no picture.
    gif.resize(19);  // header, screen and colour table
    gif.push_back(0x3B);
    return gif;
}

// On a GIF this replaces the trailer 0x3B; 0x99 is neither trailer, image nor extension, so the
// record type is unknown.
Bytes withLastByte(Bytes data, std::uint8_t value) {
    data.back() = value;
    return data;
}

Bytes patchedWebp(Bytes webp, std::uint32_t width, std::uint32_t height) {
    // A patch that failed must not pass silently, or the case would test the unchanged fixture
    // under the wrong name.
    if (!testing::patchWebPSize(webp, width, height)) throw std::runtime_error("webp fixture");
    return webp;
}

// Sizes are 16 bits wide, as in a JPEG frame header, so 65535 is the largest that can be claimed.
Bytes patchedJpeg(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    if (!testing::patchJPEGSize(jpeg, width, height)) throw std::runtime_error("jpeg fixture");
    return jpeg;
}

struct Case {
    const char* name;
    // The head of a data URL without its parameters; it may name the wrong format or, as "data:",
    // none.
    const char* mediaType;
    Bytes data;
    bool accepted;
};

// Truncation and checksum cases come in shades: 12 bytes off the end remove the whole IEND, three
// remove part of its CRC, and both are refused, while a complete IEND with a wrong CRC passes.
// Sides are tested at 65536 and 65537, the pixel count at 8193 * 8192, one column more than 8192
// squared.
std::vector<Case> pngCases() {
    const Bytes whole = fixtures::png(33, 21, translucent);
    return {
        {"png", "data:image/png", whole, true},
        {"png grey 16-bit", "data:image/png", fixtures::png(9, 5, stripes, PNG_COLOR_TYPE_GRAY, 16), true},
        {"png interlaced", "data:image/png", fixtures::png(19, 17, translucent, PNG_COLOR_TYPE_RGBA, 8, true), true},
        {"png cut inside IDAT", "data:image/png", pngCutInsideImageData(whole), false},
        {"png cut inside IDAT, IEND after", "data:image/png",
         [&] {
             // With IEND back in place the chunk structure is complete and just the pixel data
             // falls short, so a check for a closing chunk would not be enough.
             Bytes out = pngCutInsideImageData(whole);
             png::appendChunk(out, png::types::IEND, {});
             return out;
         }(),
         false},
        {"png missing IEND", "data:image/png", cut(whole, whole.size() - 12), false},
        {"png cut inside IEND", "data:image/png", cut(whole, whole.size() - 3), false},
        {"png with bytes after IEND", "data:image/png",
         [&] {
             Bytes out = whole;
             out.insert(out.end(), {1, 2, 3, 4, 5});
             return out;
         }(),
         true},
        {"png bad IDAT CRC", "data:image/png", editedPNG(whole, png::types::IDAT, breakCrc), false},
        {"png bad IHDR CRC", "data:image/png", editedPNG(whole, png::types::IHDR, breakCrc), false},
        {"png bad IEND CRC", "data:image/png", editedPNG(whole, png::types::IEND, breakCrc), true},
        {"png text chunk", "data:image/png", withTextChunk(whole, true), true},
        {"png bad text chunk CRC", "data:image/png", withTextChunk(whole, false), true},
        {"png damaged zlib data", "data:image/png", editedPNG(whole, png::types::IDAT, damageKeepingCrc), false},
        {"png at the side limit", "data:image/png", fixtures::png(65536, 1, stripes, PNG_COLOR_TYPE_GRAY), true},
        {"png side beyond the limit", "data:image/png", pngOfSize(65537, 1), false},
        {"png size rewritten to its own", "data:image/png", pngOfSize(4, 4), true},
        {"png pixels beyond the limit", "data:image/png", pngOfSize(8193, 8192), false},
        {"png zero height", "data:image/png", pngOfSize(4, 0), false},
        {"png signature only", "data:image/png", Bytes(png::signature.begin(), png::signature.end()), false},
    };
}

// Cutting two bytes removes exactly the EOI marker. 65500 is the longest side libjpeg handles, so
// that length is expected to pass and 65535 to fail; 9000 by 9000 has short sides but 81 million
// pixels.
std::vector<Case> jpegCases() {
    const Bytes whole = fixtures::jpeg(40, 24, stripes);
    const Bytes progressive = fixtures::jpeg(40, 24, stripes, false, {}, 95, true);
    return {
        {"jpeg", "data:image/jpeg", whole, true},
        {"jpeg grey", "data:image/jpeg", fixtures::jpeg(17, 9, stripes, true), true},
        {"jpeg cmyk", "data:image/jpeg", fixtures::inkJpeg(16, 8), true},
        {"jpeg ycck", "data:image/jpeg", fixtures::inkJpeg(16, 8, true), true},
        {"jpeg progressive", "data:image/jpeg", progressive, true},
        {"jpeg cut inside the scan", "data:image/jpeg", cut(whole, whole.size() * 2 / 3), false},
        {"jpeg missing EOI", "data:image/jpeg", cut(whole, whole.size() - 2), false},
        {"jpeg progressive cut", "data:image/jpeg", cut(progressive, progressive.size() * 3 / 4), false},
        {"jpeg cut inside the header", "data:image/jpeg", cut(whole, 40), false},
        {"jpeg damaged scan bytes", "data:image/jpeg",
         [&] {
             Bytes out = whole;
             const std::size_t at = firstScanData(out);
             // Overwrites 20 bytes well inside the scan with fixed values, so runs are repeatable.
             // Length and EOI are unchanged: damage of this kind is expected to pass where a cut
             // at the same place would not.
             for (std::size_t i = at + 10; i < at + 30; ++i) out[i] = static_cast<std::uint8_t>(i * 37);
             return out;
         }(),
         true},
        {"jpeg at the side limit", "data:image/jpeg", fixtures::jpeg(65500, 1, stripes, true), true},
        {"jpeg side beyond the library", "data:image/jpeg", patchedJpeg(whole, 65535, 1), false},
        {"jpeg size rewritten to its own", "data:image/jpeg", patchedJpeg(whole, 40, 24), true},
        {"jpeg pixels beyond the limit", "data:image/jpeg", patchedJpeg(whole, 9000, 9000), false},
        {"jpeg signature only", "data:image/jpeg", Bytes{0xFF, 0xD8, 0xFF}, false},
    };
}

// A frame may reach past its screen: 5 pixels from offset 2 end at 7 on a screen of 4, and the
// file passes. A side of 65535 is fine with height 1, but squared it comes to over four billion
// pixels and is refused.
std::vector<Case> gifCases() {
    const Bytes still = fixtures::gif(6, 5, {gifFrame(0, 0, 6, 5)});
    // Two frames, so cutting the tail damages the second while the first is still whole.
    const Bytes animated = fixtures::gif(6, 5, {gifFrame(0, 0, 6, 5), gifFrame(1, 1, 3, 2)});
    return {
        {"gif", "data:image/gif", svgtest::gifOf(), true},
        {"gif still", "data:image/gif", still, true},
        {"gif animated", "data:image/gif", animated, true},
        {"gif frame outside the screen", "data:image/gif", fixtures::gif(4, 4, {gifFrame(2, 2, 5, 5)}), true},
        {"gif no images", "data:image/gif", gifWithoutImages(), false},
        {"gif bad record type", "data:image/gif", withLastByte(still, 0x99), false},
        {"gif missing trailer", "data:image/gif", cut(animated, animated.size() - 1), false},
        {"gif cut inside the image data", "data:image/gif", cut(animated, animated.size() - 8), false},
        {"gif cut inside the first image", "data:image/gif", cut(still, still.size() - 6), false},
        {"gif at the side limit", "data:image/gif", fixtures::gif(65535, 1, {gifFrame(0, 0, 65535, 1)}), true},
        {"gif screen beyond the limit", "data:image/gif", gifClaiming(true, 65535, 65535), false},
        {"gif zero screen", "data:image/gif", gifClaiming(true, 0, 0), false},
        {"gif image beyond the limit", "data:image/gif", gifClaiming(false, 9000, 9000), false},
        {"gif sizes rewritten to their own", "data:image/gif", gifClaiming(false, 4, 4), true},
        {"gif screen rewritten to its own", "data:image/gif", gifClaiming(true, 4, 4), true},
    };
}

// The size cases claim 16384 by 16384, about 268 million pixels, once for a still and once for an
// animation's canvas. Twelve bytes are just the RIFF header with its WEBP tag, without any image
// chunk.
std::vector<Case> webpCases() {
    const Bytes still = fixtures::webp(20, 12, translucent);
    const Bytes lossy = lossyWebp(24, 16, translucent);
    const Bytes animated = fixtures::animatedWebp(16, 10, {stripes, translucent, faint});
    return {
        {"webp lossless", "data:image/webp", still, true},
        {"webp lossy with alpha", "data:image/webp", lossy, true},
        {"webp lossy", "data:image/webp", lossyWebp(24, 16, stripes), true},
        {"webp animated", "data:image/webp", animated, true},
        {"webp still cut", "data:image/webp", cut(still, still.size() - 10), false},
        {"webp lossy cut", "data:image/webp", cut(lossy, lossy.size() - 10), false},
        {"webp animated cut in the last frame", "data:image/webp", cut(animated, animated.size() - 6), false},
        {"webp animated cut in the first frame", "data:image/webp", cut(animated, animated.size() / 3), false},
        {"webp pixels beyond the limit", "data:image/webp", patchedWebp(still, 16384, 16384), false},
        {"webp canvas beyond the limit", "data:image/webp", patchedWebp(animated, 16384, 16384), false},
        {"webp size rewritten to its own", "data:image/webp", patchedWebp(still, 20, 12), true},
        {"webp canvas rewritten to its own", "data:image/webp", patchedWebp(animated, 16, 10), true},
        {"webp header only", "data:image/webp", cut(still, 12), false},
    };
}

// Labels and contents are crossed here: PNG data passes as jpeg and WebP data as gif, but JPEG
// data labelled png does not. An unlisted label such as bmp is refused even with good PNG data,
// and TIFF data is refused under a jpeg label.
std::vector<Case> mediaTypeCases() {
    const Bytes png = fixtures::png(3, 3, stripes);
    const Bytes jpeg = fixtures::jpeg(8, 8, stripes);
    const Bytes webp = fixtures::webp(5, 5, stripes);
    return {
        {"jpg spelling", "data:image/jpg", jpeg, true},
        {"png labelled jpeg", "data:image/jpeg", png, true},
        {"webp labelled gif", "data:image/gif", webp, true},
        {"jpeg labelled png", "data:image/png", jpeg, false},
        {"png labelled bmp", "data:image/bmp", png, false},
        {"png without a media type", "data:", png, false},
        {"tiff labelled jpeg", "data:image/jpeg", fixtures::tiff(4, 4, {stripes}), false},
        {"text labelled png", "data:image/png", Bytes{'h', 'e', 'l', 'l', 'o'}, false},
        {"nothing", "data:image/webp", Bytes{}, false},
    };
}

TEST(EmbeddedRaster, DecisionsPerFormat) {
    for (const auto& cases : {pngCases(), jpegCases(), gifCases(), webpCases(), mediaTypeCases()}) {
        for (const Case& c : cases) {
            // A non-fatal check, so one run reports every row that fails, by name.
            EXPECT_EQ(svg::isAcceptableEmbeddedRaster(c.mediaType, c.data), c.accepted) << c.name;
        }
    }
}

}  // namespace
}  // namespace mirelo
