// Fixture writers for the document codec's tests.
#include "DocumentFixtures.h"

#include "TempDir.h"
#include "mirelo/imaging/PNGChunks.h"

#include <gif_lib.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace mirelo::testing {
namespace {

// Matches giflib's output callback: UserData is the pointer handed to EGifOpen, here the Bytes of
// makeGIF, which must outlive the encoder. giflib takes a return value other than length as a
// failed write, so the full length is returned.
int appendTo(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// Turns the C libraries' status codes and null handles into exceptions, so a broken fixture stops
// the test with the name of the failed step instead of yielding truncated bytes.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// Pixel value of a frame: its colour, with a darker stripe on the first rows.
std::uint8_t shade(std::uint8_t value, int y) { return y < 2 ? std::uint8_t(value / 2) : value; }

}  // namespace

Bytes makeGIF(int width, int height, const std::vector<FixtureFrame>& frames, std::optional<int> loopCount) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendTo, &error);
    require(gif, "EGifOpen");
    // Extension blocks belong to GIF89a. The version has to be chosen before EGifPutScreenDesc,
    // which writes the file signature.
    EGifSetGifVersion(gif, true);
    // The null map means there is no global palette, so each frame below must bring its own.
    require(EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK, "screen");
    // Tests presence, not value: a loop count of 0 still writes the block, and 0 means looping
    // forever.
    if (loopCount) {
        // The sub-block is an id of 1 followed by the count, low byte first: 300 becomes 44, 1.
        // Counts must fit in 16 bits.
        const GifByteType loop[3] = {1, GifByteType(*loopCount & 0xFF), GifByteType(*loopCount >> 8)};
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (const auto& frame : frames) {
        // Each frame covers the whole canvas with opaque pixels, so the previous one can stay in
        // place without showing through.
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, frame.delayHundredths, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // A graphics control extension applies to the next image, so it must come before the image
        // descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        // Index 0 is the frame's colour and index 1 the stripe at half brightness: 200, 30, 30
        // gives 100, 15, 15. giflib accepts only palettes whose size is a power of two.
        GifColorType colours[2] = {{frame.r, frame.g, frame.b},
                                   {GifByteType(frame.r / 2), GifByteType(frame.g / 2), GifByteType(frame.b / 2)}};
        ColorMapObject* map = GifMakeMapObject(2, colours);
        // giflib copies the map into its own state, which is why ours can be freed right after.
        require(EGifPutImageDesc(gif, 0, 0, width, height, false, map) == GIF_OK, "image");
        GifFreeMapObject(map);
        std::vector<GifPixelType> row(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), GifPixelType(y < 2 ? 1 : 0));
            require(EGifPutLine(gif, row.data(), width) == GIF_OK, "line");
        }
    }
    // Closing writes the trailer and frees the encoder, so out is a complete GIF only from here
    // on.
    require(EGifCloseFile(gif, &error) == GIF_OK, "close");
    return out;
}

Bytes makeAPNG(int width, int height, const std::vector<FixtureFrame>& frames, int playCount) {
    using namespace mirelo::png;
    Bytes out;
    appendSignature(out);
    // Eight bits per channel with colour type 6, RGBA, which must agree with the four bytes pushed
    // per pixel below.
    ImageHeader header{std::uint32_t(width), std::uint32_t(height), 8, 6, 0, 0, 0};
    appendChunk(out, types::IHDR, serialize(header));
    // APNG requires acTL before the first IDAT, and its frame count must equal the number of frame
    // controls written.
    appendChunk(out, types::acTL, serialize(AnimationControl{std::uint32_t(frames.size()), std::uint32_t(playCount)}));
    // One writer serves the whole loop because APNG numbers its fcTL and fdAT chunks in a single
    // sequence across frames.
    AnimationWriter writer(out);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        Bytes raw;
        for (int y = 0; y < height; ++y) {
            // Every PNG row starts with a filter byte, 0 for unfiltered. A 24-pixel row therefore
            // takes 1 + 24 * 4 = 97 bytes.
            raw.push_back(0);
            for (int x = 0; x < width; ++x) raw.insert(raw.end(), {shade(f.r, y), shade(f.g, y), shade(f.b, y), 255});
        }
        // size starts as the worst-case bound and compress2 overwrites it with the real length, so
        // the resize below cuts off the unused tail.
        uLongf size = compressBound(uLong(raw.size()));
        Bytes stream(size);
        require(compress2(stream.data(), &size, raw.data(), uLong(raw.size()), 6) == Z_OK, "zlib");
        stream.resize(size);
        FrameControl control;
        control.width = std::uint32_t(width);
        control.height = std::uint32_t(height);
        // Over a denominator of 100 the hundredths need no conversion: 5 means 0.05 s. Values
        // above 65535 would wrap.
        control.delayNumerator = std::uint16_t(f.delayHundredths);
        control.delayDenominator = 100;
        // The frame control must precede the data of the frame it describes.
        writer.frameControl(control);
        writer.imageData(stream, i == 0);
    }
    appendChunk(out, types::IEND, {});
    return out;
}

Bytes makeTIFF(int width, int height, const std::vector<FixtureFrame>& pages, int compression) {
    // libtiff writes to a real file here, so the directory has to live until readFile has copied
    // the bytes out at the return.
    TempDir dir;
    const auto path = dir / "pages.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    require(tiff, "TIFFOpen");
    for (const auto& page : pages) {
        // TIFFWriteDirectory starts the next page with an empty directory, so all tags are set
        // again for each page.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        // These two tags exist only once the deflate codec has been selected, so they must follow
        // TIFFTAG_COMPRESSION.
        if (compression == COMPRESSION_ADOBE_DEFLATE) {
            TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, 9);
            TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        }
        // The whole page is a single strip, filled by writing its scanlines in order.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                row[x * 3] = shade(page.r, y);
                row[x * 3 + 1] = shade(page.g, y);
                row[x * 3 + 2] = shade(page.b, y);
            }
            require(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1, "scanline");
        }
        require(TIFFWriteDirectory(tiff) == 1, "directory");
    }
    // The file must be closed before it is read back, so that everything is flushed to disk.
    TIFFClose(tiff);
    return readFile(path);
}

Bytes makeGreyTIFF(int width, int height, int pages, int bits) {
    TempDir dir;
    const auto path = dir / "grey.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    require(tiff, "TIFFOpen");
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Bytes per row: 24 pixels take 24 bytes at 8 bits and 48 at 16.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * bits / 8);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Values whose low byte differs from their high byte, which an 8-bit pass would lose.
                const unsigned value = (static_cast<unsigned>(y * width + x) * 2654435761u >> 7) + page * 997u;
                // Both depths keep the low bits of the same value. On page 0, pixel 1 gives
                // 20737779, stored as 28403 (0x6EF3) at 16 bits and 243 (0xF3) at 8.
                if (bits == 16) {
                    const std::uint16_t v = static_cast<std::uint16_t>(value);
                    // Copied in the machine's byte order, which is also the order libtiff uses for
                    // a file opened with "w". memcpy avoids treating the byte buffer as 16-bit
                    // objects.
                    std::memcpy(&row[static_cast<std::size_t>(x) * 2], &v, 2);
                } else {
                    row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
                }
            }
            require(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) == 1, "scanline");
        }
        require(TIFFWriteDirectory(tiff) == 1, "directory");
    }
    TIFFClose(tiff);
    return readFile(path);
}

std::vector<StoredPage> storedPages(const Bytes& bytes) {
    TempDir dir;
    const auto path = dir.write("read.tif", bytes);
    std::vector<StoredPage> pages;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    require(tiff, "TIFFOpen");
    // TIFFOpen has already loaded the first directory, so the body runs before TIFFReadDirectory
    // moves on; that call returns 0 when no page is left.
    do {
        StoredPage page;
        // TIFFGetField writes through untyped variadic pointers, so these widths must match the
        // tags: 32 bits for the dimensions, 16 for the rest.
        std::uint32_t width = 0, height = 0;
        std::uint16_t bits = 0, spp = 0, photometric = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // The defaulted getter supplies TIFF's value of 1 when a file omits the tag.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        page.bits = bits, page.samplesPerPixel = spp, page.photometric = photometric;
        std::vector<std::uint8_t> line(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
        for (std::uint32_t y = 0; y < height; ++y) {
            require(TIFFReadScanline(tiff, line.data(), y, 0) == 1, "read scanline");
            for (std::size_t i = 0; i < static_cast<std::size_t>(width) * spp; ++i) {
                // At 16 bits this byte is only a placeholder, replaced by bytes 2i and 2i + 1,
                // which libtiff has already put in host order. At 8 bits it is the sample itself.
                std::uint16_t v = line[i];
                if (bits == 16) std::memcpy(&v, &line[2 * i], 2);
                page.samples.push_back(v);
            }
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

}  // namespace mirelo::testing
