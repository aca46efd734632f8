// PNG, APNG, JPEG, GIF and WebP seeds: the image decoder's and the PNG and GIF optimisers' corpora.
#include "SeedWriter.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "mirelo/platform/Base64.h"
#include "mirl_jpeg.h"
#include "mirl_webp.h"

namespace mirelo::seeds {
namespace {

// Most significant byte first, as PNG requires: 45455 becomes 00 00 B1 8F.
void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The length field counts the body alone, while the CRC covers type and body. That is why start is
// taken after the length is written. The type must have four characters; an empty body gives a
// valid chunk of length 0.
void chunk(Bytes& out, const char* type, const Bytes& body) {
    put32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

Bytes deflated(const Bytes& raw) {
    // compressBound is the worst case, so the output cannot run out of room. compress2 then sets
    // length to the bytes really used, and the resize below cuts the unused tail.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(length);
    if (compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib");
    out.resize(length);
    return out;
}

// Rows of `rowBytes` each behind filter type 0.
Bytes filteredRows(const Bytes& samples, std::size_t rowBytes, std::size_t rows) {
    Bytes raw;
    for (std::size_t y = 0; y < rows; ++y) {
        raw.push_back(static_cast<std::uint8_t>(0));
        // The samples must hold at least rows x rowBytes bytes, as nothing checks it. Nine RGBA
        // rows of 12 pixels come out as 9 x (1 + 48) = 441 bytes.
        raw.insert(raw.end(), samples.begin() + y * rowBytes, samples.begin() + (y + 1) * rowBytes);
    }
    return raw;
}

Bytes header(int width, int height, int depth, int colourType, int interlace = 0) {
    Bytes ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    // These five bytes bring the header to its fixed 13. The two zeros are the compression and
    // filter methods, for which PNG defines no other value.
    ihdr.insert(ihdr.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType), 0, 0,
                             static_cast<std::uint8_t>(interlace)});
    return ihdr;
}

const std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// rowBytes must agree with depth and colour type: 12 pixels of 16-bit RGB take 72 bytes. Extra
// chunks go between IHDR and IDAT in the order given, so a caller must list PLTE before tRNS.
Bytes png(int width, int height, int depth, int colourType, const Bytes& samples, std::size_t rowBytes,
          const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
    Bytes out(pngSignature.begin(), pngSignature.end());
    chunk(out, "IHDR", header(width, height, depth, colourType));
    for (const auto& [type, body] : extra) chunk(out, type, body);
    chunk(out, "IDAT", deflated(filteredRows(samples, rowBytes, height)));
    chunk(out, "IEND", {});
    return out;
}

Bytes frameControl(std::uint32_t sequence, int width, int height, int x, int y, std::uint8_t dispose,
                   std::uint8_t blend) {
    Bytes fctl;
    put32(fctl, sequence);
    put32(fctl, width);
    put32(fctl, height);
    put32(fctl, x);
    put32(fctl, y);
    // The delay is a fraction of a second, 10/100, so each frame shows for a tenth of a second.
    put16(fctl, 10);
    put16(fctl, 100);
    fctl.push_back(dispose);
    fctl.push_back(blend);
    return fctl;
}

Bytes apng(int width, int height) {
    const Bytes rgba = gradientRGBA(width, height);
    Bytes out(pngSignature.begin(), pngSignature.end());
    chunk(out, "IHDR", header(width, height, 8, 6));
    Bytes actl;
    // Two frames, then a play count of 0, which means loop without end. The frame count must match
    // the fcTL chunks that follow.
    put32(actl, 2);
    put32(actl, 0);
    chunk(out, "acTL", actl);
    // With an fcTL in front of it, the IDAT picture is the first frame of the animation as well as
    // the still image. It must therefore cover the whole canvas at offset 0,0.
    chunk(out, "fcTL", frameControl(0, width, height, 0, 0, 0, 0));
    chunk(out, "IDAT", deflated(filteredRows(rgba, width * 4, height)));
    const int w2 = width / 2, h2 = height / 2;
    const Bytes small = gradientRGBA(w2, h2);
    // The second frame is half size and shifted by one pixel: on a 12 x 9 canvas it is 6 x 4 at
    // 1,1 and stays inside. It clears its area afterwards and is blended over the first frame.
    chunk(out, "fcTL", frameControl(1, w2, h2, 1, 1, 1, 1));
    Bytes fdat;
    // fcTL and fdAT share one sequence: 0 and 1 went to the frame controls, so the data takes 2.
    // IDAT has no number. The compressed rows after it are a zlib stream of their own.
    put32(fdat, 2);
    const Bytes body = deflated(filteredRows(small, w2 * 4, h2));
    fdat.insert(fdat.end(), body.begin(), body.end());
    chunk(out, "fdAT", fdat);
    chunk(out, "IEND", {});
    return out;
}

Bytes jpeg(int width, int height, bool withOrientation) {
    const Bytes rgba = gradientRGBA(width, height);
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (mirl_jpeg_encode(rgba.data(), width, height, width * 4, 70, nullptr, 0, &data, &size) != MIRL_JPEG_OK)
        throw std::runtime_error("jpeg seed");
    Bytes out(data, data + size);
    mirl_jpeg_free(data);
    if (withOrientation) {
        // APP1 "Exif" with a little-endian IFD holding one entry: orientation 6.
        const Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
        Bytes app1{0xFF, 0xE1};
        // The segment length counts itself and the Exif prefix but not the marker: 2 + 6 + 26 =
        // 34. JPEG lengths are big-endian even though the TIFF data inside is little-endian.
        put16(app1, static_cast<std::uint16_t>(2 + 6 + tiff.size()));
        app1.insert(app1.end(), {'E', 'x', 'i', 'f', 0, 0});
        app1.insert(app1.end(), tiff.begin(), tiff.end());
        // Offset 2 is just behind the start-of-image marker, so the Exif segment comes before the
        // encoder's own segments.
        out.insert(out.begin() + 2, app1.begin(), app1.end());
    }
    return out;
}

// giflib's output callback: UserData is the Bytes pointer given to EGifOpen, and returning the
// full length reports that everything was written.
int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

Bytes gif(int width, int height, int frames) {
    Bytes out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, gifWrite, &error);
    if (!file) throw std::runtime_error("gif seed");
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 16),
                                               static_cast<GifByteType>(i * 8)};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    // Must come before the screen descriptor, since the file signature is written with it, and the
    // extensions below belong to GIF89a.
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, width, height, 4, 0, map);
    if (frames > 1) {
        // Sub-block 1 with a 16-bit count of 0 asks viewers to loop without end. A single-frame
        // file gets no loop block.
        const GifByteType loop[3] = {1, 0, 0};
        EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(file, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(file, 3, loop);
        EGifPutExtensionTrailer(file);
    }
    for (int f = 0; f < frames; ++f) {
        // The flags hold the disposal in bits 2 to 4 and transparency in bit 0. 0x09 clears the
        // first frame to the background; 0x05 leaves later frames in place. The delay is 10
        // hundredths of a second, and colour index 3 is transparent.
        const GifByteType control[4] = {static_cast<GifByteType>(f == 0 ? 0x09 : 0x05), 10, 0, 3};
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
        std::vector<GifPixelType> row(width);
        for (int y = 0; y < height; ++y) {
            // Each frame moves the pattern on by 5 indexes, and the modulo keeps them within the
            // 16-colour map, which is the only one because the frames bring none of their own.
            for (int x = 0; x < width; ++x) row[x] = static_cast<GifPixelType>((x / 2 + y / 3 + f * 5) % 16);
            EGifPutLine(file, row.data(), width);
        }
    }
    GifFreeMapObject(map);
    // Closing writes the GIF trailer through gifWrite, so the bytes are complete only after this
    // call, and the buffer has to outlive the file handle.
    EGifCloseFile(file, &error);
    return out;
}

Bytes webp(int width, int height, int level) {
    const Bytes rgba = gradientRGBA(width, height);
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (mirl_webp_encode_rgba(rgba.data(), width, height, std::size_t(width) * 4, level, &data, &size) != MIRL_WEBP_OK)
        throw std::runtime_error("webp seed");
    Bytes out(data, data + size);
    mirl_webp_free(data);
    return out;
}

// The SVG harness gets each raster embedded in a document too, so the sanitiser's check meets every format.
void writeEmbedded(const SeedWriter& out, const std::string& name, const std::string& mediaType, const Bytes& bytes) {
    // The name and media type are pasted in without escaping, so they must hold no XML markup.
    // Base64 text has no quotes or angle brackets and cannot end the attribute.
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
        "<image width=\"8\" height=\"8\" href=\"data:";
    svg += mediaType + ";base64," + base64Encode(bytes) + "\"/></svg>";
    out.writeText("svg", "embedded-" + name + ".svg", 1, svg);
}

}  // namespace

void writeRasterSeeds(const SeedWriter& out) {
    const int w = 12, h = 9;
    const Bytes rgba = gradientRGBA(w, h);
    Bytes grey(w * h), rgb16(w * h * 6), palette(w * h);
    for (int i = 0; i < w * h; ++i) {
        grey[i] = rgba[i * 4];
        // The same 8-bit value fills both bytes of a 16-bit sample, so 0 stays 0 and 255 becomes
        // 65535, and byte order makes no difference.
        for (int c = 0; c < 3; ++c) rgb16[i * 6 + c * 2] = rgb16[i * 6 + c * 2 + 1] = rgba[i * 4 + c];
        // Indexes stay in 0 to 3 because the palette below has four entries.
        palette[i] = static_cast<std::uint8_t>(i % 4);
    }
    Bytes plte{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Shorter than the palette on purpose of the format: index 0 is clear, index 1 is about half
    // opaque, and entries 2 and 3 default to opaque.
    Bytes trns{0, 128};
    Bytes gama;
    // PNG stores gamma times 100000, so this is 1/2.2.
    put32(gama, 45455);
    const Bytes exif{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 0};

    // The embedded seeds at the end pick the palette and animated files by position, 3 and 4, so a
    // new entry belongs after them.
    const std::vector<std::pair<std::string, Bytes>> pngs{
        {"rgba.png", png(w, h, 8, 6, rgba, w * 4, {{"gAMA", gama}, {"eXIf", exif}})},
        {"grey.png", png(w, h, 8, 0, grey, w)},
        {"rgb16.png", png(w, h, 16, 2, rgb16, w * 6)},
        {"palette.png", png(w, h, 8, 3, palette, w, {{"PLTE", plte}, {"tRNS", trns}})},
        {"animated.png", apng(w, h)},
    };
    for (const auto& [name, bytes] : pngs) {
        out.write("image_decode", name, bytes);
        out.write("png_compress", name, 2, bytes);
    }
    const Bytes stillGif = gif(w, h, 1), movingGif = gif(w, h, 3);
    out.write("image_decode", "still.gif", stillGif);
    out.write("image_decode", "moving.gif", movingGif);
    out.write("gif_compress", "still.gif", 2, stillGif);
    out.write("gif_compress", "moving.gif", 0x83, movingGif);
    const Bytes plainJpeg = jpeg(w, h, false), lossyWebp = webp(w, h, 3);
    out.write("image_decode", "plain.jpg", plainJpeg);
    out.write("image_decode", "rotated.jpg", jpeg(w, h, true));
    out.write("image_decode", "lossy.webp", lossyWebp);
    writeEmbedded(out, "palette-png", "image/png", pngs[3].second);
    writeEmbedded(out, "animated-png", "image/png", pngs[4].second);
    writeEmbedded(out, "moving-gif", "image/gif", movingGif);
    writeEmbedded(out, "plain-jpeg", "image/jpeg", plainJpeg);
    writeEmbedded(out, "lossy-webp", "image/webp", lossyWebp);
}

}  // namespace mirelo::seeds
