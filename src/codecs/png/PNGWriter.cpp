// PNG writing from frames: straight-alpha rows, filtered and compressed fast, with iCCP, pHYs and eXIf.
#include "mirelo/codecs/PNGWriter.h"

#include "Deflate.h"
#include "PngWrite.h"
#include "mirelo/core/Format.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Unpremultiply.h"
#include "mirelo/imaging/Xmp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirelo::pngwrite {
namespace {

// The optimiser recompresses every file it is given, so the intermediate stream only needs to be quick.
constexpr int intermediateZlibLevel = 1;

// Fully transparent pixels become black, which avoids a division by zero and makes them count as
// neutral in the grey test.
std::uint8_t straight8(std::uint32_t c, std::uint32_t a) { return a == 0 ? 0 : straightSample8(c, a); }
std::uint16_t straight16(std::uint32_t c, std::uint32_t a) { return a == 0 ? 0 : straightSample16(c, a); }
// PNG stores 16-bit samples with the high byte first, whatever the machine's own order.
void putBE16(std::uint8_t* out, std::uint16_t v) {
    out[0] = std::uint8_t(v >> 8);
    out[1] = std::uint8_t(v);
}

// One row as straight samples: 16-bit values for deep frames, 8-bit otherwise, four channels.
void straightRow16(const Bitmap& image, std::int64_t y, std::uint16_t* out) {
    // The output must have room for width × 4 samples. Every layout is spread to four channels, so
    // callers can handle the result without knowing the layout.
    const auto width = std::size_t(image.width());
    const std::uint8_t* row = image.row(y);
    switch (image.layout()) {
        case PixelLayout::rgba16Premultiplied:
            for (std::size_t x = 0; x < width; ++x) {
                std::uint16_t px[4];
                // Rows are plain bytes, so the pixel is copied out instead of being read through a
                // 16-bit pointer that might be unaligned.
                std::memcpy(px, row + x * 8, 8);
                for (int c = 0; c < 3; ++c) out[x * 4 + c] = straight16(px[c], px[3]);
                out[x * 4 + 3] = px[3];
            }
            break;
        case PixelLayout::rgba8Premultiplied:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p = row + x * 4;
                // Alpha is divided out at 8 bits and the result then widened. Multiplying by 257
                // repeats the byte, so 128 becomes 0x8080 and 255 becomes exactly 65535.
                for (int c = 0; c < 3; ++c) out[x * 4 + c] = std::uint16_t(straight8(p[c], p[3]) * 257);
                out[x * 4 + 3] = std::uint16_t(p[3] * 257);
            }
            break;
        case PixelLayout::rgbx8:
            for (std::size_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) out[x * 4 + c] = std::uint16_t(row[x * 4 + c] * 257);
                // The fourth byte of this layout is padding and not alpha, so full opacity is
                // written in its place.
                out[x * 4 + 3] = 65535;
            }
            break;
        case PixelLayout::grey8:
            for (std::size_t x = 0; x < width; ++x) {
                const auto g = std::uint16_t(row[x] * 257);
                out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = g;
                out[x * 4 + 3] = 65535;
            }
            break;
    }
}

// Fills width × 4 bytes. Unlike the 16-bit version it can lose precision, as deep frames are
// reduced to 8 bits.
void straightRow8(const Bitmap& image, std::int64_t y, std::uint8_t* out) {
    const auto width = std::size_t(image.width());
    const std::uint8_t* row = image.row(y);
    switch (image.layout()) {
        case PixelLayout::rgba8Premultiplied:
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p = row + x * 4;
                for (int c = 0; c < 3; ++c) out[x * 4 + c] = straight8(p[c], p[3]);
                out[x * 4 + 3] = p[3];
            }
            break;
        case PixelLayout::rgbx8:
            for (std::size_t x = 0; x < width; ++x) {
                std::memcpy(out + x * 4, row + x * 4, 3);
                out[x * 4 + 3] = 255;
            }
            break;
        case PixelLayout::grey8:
            for (std::size_t x = 0; x < width; ++x) {
                out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = row[x];
                out[x * 4 + 3] = 255;
            }
            break;
        case PixelLayout::rgba16Premultiplied: {
            std::vector<std::uint16_t> deep(width * 4);
            // Alpha is divided out while the samples are still 16 bits deep, so that rounding to 8
            // bits happens once, at the end.
            straightRow16(image, y, deep.data());
            // This undoes the factor of 257 and rounds to the nearest value: 128 gives 256 / 257 =
            // 0, 129 gives 1, and 65535 gives 255.
            for (std::size_t i = 0; i < deep.size(); ++i) out[i] = std::uint8_t((deep[i] + 128) / 257);
            break;
        }
    }
}

// The colour type uses PNG's own numbers: 0 for grey, 2 for RGB, 4 for grey with alpha, 6 for
// RGBA. The depth is in bits per sample, not per pixel.
struct Shape {
    std::uint8_t colorType;
    int depth;
};

// Whether every pixel is neutral (R = G = B once alpha is divided out).
bool allNeutral16(const Bitmap& image) {
    std::vector<std::uint16_t> row(std::size_t(image.width()) * 4);
    for (std::int64_t y = 0; y < image.height(); ++y) {
        straightRow16(image, y, row.data());
        // The walk stops at the first coloured pixel, so a full pass is needed just for images
        // that are neutral nearly to the end. The comparison is exact: samples that differ by 1
        // count as coloured.
        for (std::size_t i = 0; i < row.size(); i += 4)
            if (row[i] != row[i + 1] || row[i + 1] != row[i + 2]) return false;
    }
    return true;
}

// The optimiser never reduces 16-bit files, so deep frames get the fewest channels that hold them here: grey
// when every pixel is neutral and no colour profile of the frame's own says otherwise, alpha only when used.
Shape deepShape(const Bitmap& image) {
    const ColorSpace& space = image.colorSpace();
    // A frame with an RGB profile stays RGB even if all its pixels are grey, because a grey PNG
    // could not carry that profile and profileSuits would drop it.
    const bool greyAllowed = space == ColorSpace::sRGB() || space.model() == ColorSpace::Model::monochrome;
    const bool alpha = hasNonOpaquePixel(image);
    // The neutral scan unpacks whole rows, so it is skipped when the colour space already rules
    // grey out.
    const bool grey = greyAllowed && allNeutral16(image);
    // A neutral frame with some transparency gets type 4, or 4 bytes per pixel instead of the 8
    // that RGBA needs at this depth; an opaque coloured one gets type 2 with 6 bytes.
    return {std::uint8_t(grey ? (alpha ? 4 : 0) : (alpha ? 6 : 2)), 16};
}

// The 8-bit layouts map straight to a colour type without a look at the pixels, so an opaque RGBA
// frame stays RGBA here.
Shape naturalShape(const Bitmap& image) {
    switch (image.layout()) {
        case PixelLayout::rgba16Premultiplied: return deepShape(image);
        case PixelLayout::rgba8Premultiplied: return {6, 8};
        case PixelLayout::rgbx8: return {2, 8};
        case PixelLayout::grey8: return {0, 8};
    }
    return {6, 8};
}

// rowBytes has to be the header's row size for this same shape, since each branch writes a full
// row of it. The rows hold samples alone, with no filter byte in front.
png::Bytes rows(const Bitmap& image, Shape shape, std::size_t rowBytes) {
    const auto width = std::size_t(image.width());
    png::Bytes out(rowBytes * std::size_t(image.height()));
    std::vector<std::uint16_t> deep(shape.depth == 16 ? width * 4 : 0);
    for (std::int64_t y = 0; y < image.height(); ++y) {
        std::uint8_t* dst = out.data() + std::size_t(y) * rowBytes;
        if (shape.depth == 16) {
            straightRow16(image, y, deep.data());
            const bool alpha = shape.colorType == 4 || shape.colorType == 6;
            // Colour type 4 gives 1 + 1 = 2 channels and type 6 gives 3 + 1 = 4. At two bytes a
            // sample, the output pointer moves by 4 or 8 bytes per pixel.
            const int channels = (shape.colorType == 0 || shape.colorType == 4 ? 1 : 3) + (alpha ? 1 : 0);
            // Grey keeps the red sample (all three are equal), and alpha stays the last channel.
            for (std::size_t x = 0; x < width; ++x, dst += channels * 2) {
                const std::uint16_t* px = deep.data() + x * 4;
                for (int c = 0; c < channels - (alpha ? 1 : 0); ++c) putBE16(dst + c * 2, px[c]);
                if (alpha) putBE16(dst + (channels - 1) * 2, px[3]);
            }
        } else if (shape.colorType == 0) {
            // A raw copy is right because encodePixels pairs 8-bit grey with the grey8 layout
            // alone, whose rows are already one byte per pixel.
            std::memcpy(dst, image.row(y), width);
        } else if (shape.colorType == 2) {
            // 8-bit RGB likewise arises from rgbx8 alone, so the first three bytes of each pixel
            // are opaque colour and need no division by alpha.
            for (std::size_t x = 0; x < width; ++x) std::memcpy(dst + x * 3, image.row(y) + x * 4, 3);
        } else {
            // What remains is 8-bit RGBA, which may come from any layout when the depth was
            // forced, so the general converter does the work.
            straightRow8(image, y, dst);
        }
    }
    return out;
}

bool profileSuits(const ColorSpace& space, std::uint8_t colorType) {
    // Named spaces carry no profile of their own; the marking step describes sRGB with a 13-byte chunk.
    if (space == ColorSpace::sRGB() || space == ColorSpace::deviceGray()) return false;
    // A profile has to match the channels written. A monochrome frame forced to RGBA for animation
    // therefore loses its grey profile instead of carrying one that contradicts the header.
    const bool grey = colorType == 0 || colorType == 4;
    return space.model() == (grey ? ColorSpace::Model::monochrome : ColorSpace::Model::rgb);
}

bool carriesExif(const PropertyMap& properties) {
    return properties.contains(property::exifDictionary) || properties.contains(property::gpsDictionary);
}

// The chunks a PNG source carried under the key, each given back as it was read. Only the ancillary types
// the reader keeps are written, whatever else the list holds.
void appendCarriedChunks(png::Bytes& out, const PropertyMap& properties, std::string_view key) {
    static constexpr png::ChunkType carried[] = {png::chunkType("tEXt"), png::chunkType("zTXt"),
                                                 png::chunkType("iTXt"), png::chunkType("tIME"),
                                                 png::chunkType("gAMA"), png::chunkType("cHRM")};
    const auto found = properties.find(key);
    if (found == properties.end() || !found->second.list()) return;
    for (const PropertyValue& entry : *found->second.list()) {
        const ByteString* chunk = entry.bytes();
        // An entry is the four type bytes followed by the chunk data. The minimum size is tested
        // first, as the unsigned subtraction after it would wrap for a shorter entry. Unusable
        // entries are skipped and do not fail the write.
        if (!chunk || chunk->size() < 4 || chunk->size() - 4 > png::maxChunkLength) continue;
        const png::ChunkType type = png::readBE32(chunk->data());
        if (std::find(std::begin(carried), std::end(carried), type) == std::end(carried)) continue;
        png::appendChunk(out, type, png::ByteView(*chunk).subspan(4));
    }
}

// A carried XMP packet as the iTXt chunk readers look for: uncompressed, no language, no translation.
void appendXMP(png::Bytes& out, const PropertyMap& properties, const png::ImageHeader& header) {
    const std::string packet =
        xmp::carriedPacket(properties, {1, std::int64_t{header.width}, std::int64_t{header.height}});
    if (packet.empty()) return;
    // The length is given because the text contains NULs and would otherwise end at the first. The
    // keyword has 17 characters, followed by five zero bytes: its terminator, the compression flag
    // and method, and the empty language and translated keyword, which makes 22.
    static constexpr std::string_view keyword{"XML:com.adobe.xmp\0\0\0\0\0", 22};
    png::Bytes data(keyword.begin(), keyword.end());
    data.insert(data.end(), packet.begin(), packet.end());
    // A packet too large for one chunk is left out and the image is still written.
    if (data.size() <= png::maxChunkLength) png::appendChunk(out, png::chunkType("iTXt"), data);
}

}  // namespace

EncodedPixels encodePixels(const Bitmap& image, std::optional<int> rgbaDepth) {
    // Forcing the shape skips the pixel scans of deepShape, whose result could differ from frame
    // to frame. A forced depth other than 16 is taken as 8.
    const Shape shape = rgbaDepth ? Shape{6, *rgbaDepth == 16 ? 16 : 8} : naturalShape(image);
    pngcore::RawImage raw;
    raw.header.width = std::uint32_t(image.width());
    raw.header.height = std::uint32_t(image.height());
    raw.header.bitDepth = std::uint8_t(shape.depth);
    raw.header.colorType = shape.colorType;
    // The row size depends on the width, depth and colour type, so those header fields are set
    // first. An 8-bit RGB row of 100 pixels takes 300 bytes.
    raw.rowBytes = std::size_t(raw.header.rowBytes(raw.header.width));
    raw.rows = rows(image, shape, raw.rowBytes);
    png::Bytes stream = pngcore::compressRows(raw, pngcore::FilterStrategy::minSum, intermediateZlibLevel);
    // A valid zlib stream has a header and a checksum and is never empty, so an empty result can
    // stand for failure.
    if (stream.empty()) throw CodecError::encodingFailed("PNG encode");
    return {raw.header, std::move(stream)};
}

// Call this after IHDR and before the image data, because PNG requires iCCP, pHYs, gAMA and cHRM
// to come before the first IDAT.
void appendDescriptionChunks(png::Bytes& out, const ColorSpace& space, const png::ImageHeader& header,
                             const PropertyMap& properties) {
    if (profileSuits(space, header.colorType)) {
        if (const auto icc = space.iccData(); icc && !icc->empty()) {
            static constexpr char profileName[] = "ICC Profile";
            png::Bytes data(profileName, profileName + sizeof profileName);  // the name with its NUL
            data.push_back(0);                                               // zlib compression
            const png::Bytes compressed = pngcore::zlibCompress(*icc, 6);
            data.insert(data.end(), compressed.begin(), compressed.end());
            png::appendChunk(out, png::chunkType("iCCP"), data);
        }
    }
    const auto dpiX = numberAt(properties, property::dpiWidth);
    const auto dpiY = numberAt(properties, property::dpiHeight);
    // Both directions are needed, as pHYs has no way to leave one out. The limits keep the
    // conversion in range: just under 1e6 dpi is about 39.4 million pixels per metre, which fits
    // 32 bits. A NaN fails the tests as well.
    if (dpiX && dpiY && *dpiX > 0 && *dpiY > 0 && *dpiX < 1e6 && *dpiY < 1e6) {
        png::Bytes data;
        // An inch is 0.0254 metres, so 72 dpi becomes 2834.6 and is stored as 2835, and 300 dpi
        // becomes 11811.
        png::appendBE32(data, std::uint32_t(std::lround(*dpiX / 0.0254)));
        png::appendBE32(data, std::uint32_t(std::lround(*dpiY / 0.0254)));
        data.push_back(1);  // metres
        png::appendChunk(out, png::chunkType("pHYs"), data);
    }
    if (carriesExif(properties)) png::appendChunk(out, png::chunkType("eXIf"), exif::write(properties));
    appendCarriedChunks(out, properties, property::pngColorChunks);
    appendCarriedChunks(out, properties, property::pngTextChunks);
    appendXMP(out, properties, header);
}

ByteString straightRGBA8(const Bitmap& image) {
    const auto rowBytes = std::size_t(image.width()) * 4;
    ByteString out(rowBytes * std::size_t(image.height()));
    // Each row goes directly to its place in the result, with the offset computed in size_t so
    // that large images do not overflow a narrower type.
    for (std::int64_t y = 0; y < image.height(); ++y) straightRow8(image, y, out.data() + std::size_t(y) * rowBytes);
    return out;
}

ByteString writePNG(const Bitmap& image, const PropertyMap& properties) {
    // The pixels are encoded before anything is written, because the colour type chosen here goes
    // into IHDR and decides whether the profile can be embedded.
    EncodedPixels pixels = encodePixels(image);
    png::Bytes out;
    // The extra 256 bytes are just headroom for the small chunks; a large profile or much metadata
    // makes the buffer grow.
    out.reserve(pixels.stream.size() + 256);
    png::appendSignature(out);
    png::appendChunk(out, png::types::IHDR, png::serialize(pixels.header));
    appendDescriptionChunks(out, image.colorSpace(), pixels.header, properties);
    png::appendChunk(out, png::types::IDAT, pixels.stream);
    png::appendChunk(out, png::types::IEND, {});
    return out;
}

}  // namespace mirelo::pngwrite
