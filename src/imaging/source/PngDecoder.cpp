// libpng decoding from memory with errors long-jumped back to us and warnings silenced.
#include "source/PngDecoder.h"

#include "mirelo/core/Format.h"
#include "mirelo/imaging/PNGChunks.h"
#include "source/Premultiply.h"
#include "source/SourceReader.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace mirelo::imaging {
namespace {

struct MemoryInput {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > input->data.size() - input->position) png_error(png, "truncated");
    std::memcpy(out, input->data.data() + input->position, length);
    input->position += length;
}

void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    MemoryInput input;

    explicit Reader(std::span<const std::uint8_t> data) : input{data, 0} {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (!png) return;
        info = png_create_info_struct(png);
        png_set_read_fn(png, &input, readFromMemory);
        // Any size the format holds reads as a header; the decoders check it against PixelLimits and name it.
        png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_set_chunk_malloc_max(png, 64u << 20);
        png_set_chunk_cache_max(png, 10000);
        // Animation chunks are ours to read; libpng need not keep them.
        static constexpr png_byte skipped[] = {'a', 'c', 'T', 'L', 0, 'f', 'c', 'T', 'L', 0, 'f', 'd', 'A', 'T', 0};
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, 3);
    }
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool ready() const { return png && info; }
};

bool readInfo(Reader& r, PngStill& out) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    out.width = w;
    out.height = h;
    out.bitDepth = depth;
    out.colorType = color;
    out.interlaced = interlace != PNG_INTERLACE_NONE;
    out.hasAlpha = (color & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(r.png, r.info, &name, &compression, &profile, &profileLength) && profile && profileLength)
        out.icc = ByteString(profile, profile + profileLength);
    out.sRGBChunk = png_get_valid(r.png, r.info, PNG_INFO_sRGB) != 0;
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    if (png_get_pHYs(r.png, r.info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER)
        out.pixelsPerMeter = std::pair<double, double>(xppm, yppm);
    double gamma = 0;
    if (png_get_gAMA(r.png, r.info, &gamma)) out.gamma = gamma;
#ifdef PNG_eXIf_SUPPORTED
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(r.png, r.info, &exifLength, &exif) && exif && exifLength) out.exif.assign(exif, exif + exifLength);
#endif
    return true;
}

// Sets up the transforms and reads every row (every pass of an interlaced image) to where the caller's row
// pointers lead; all of them may lead to one scratch row when the pixels are not kept.
bool readRows(Reader& r, const PngStill& facts, bool greyOut, bool sixteen, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_expand(r.png);  // palette to RGB, low grey depths to 8, tRNS to alpha
    if (sixteen) png_set_swap(r.png);  // little-endian samples
    else png_set_strip_16(r.png);
    if (!greyOut) {
        if (!(facts.colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r.png);
        png_set_add_alpha(r.png, sixteen ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    png_read_image(r.png, rows.data());
    return true;
}

// The chunks after the image data, up to IEND.
bool readEnd(Reader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_end(r.png, nullptr);
    return true;
}

}  // namespace

std::optional<PngStill> readPngInfo(std::span<const std::uint8_t> data) {
    Reader reader(data);
    if (!reader.ready()) return std::nullopt;
    PngStill facts;
    if (!readInfo(reader, facts)) return std::nullopt;
    return facts;
}

Bitmap decodePng(std::span<const std::uint8_t> data, bool forceRGBA) {
    Reader reader(data);
    if (!reader.ready()) throw CodecError::invalidInput();
    PngStill facts;
    if (!readInfo(reader, facts)) throw CodecError::invalidInput();
    checkImageSize(facts.width, facts.height);
    const bool sixteen = facts.bitDepth == 16;
    const bool greyOut = !forceRGBA && !sixteen && !(facts.colorType & PNG_COLOR_MASK_COLOR) && !facts.hasAlpha;
    const PixelLayout layout = greyOut ? PixelLayout::grey8 : sixteen ? PixelLayout::rgba16Premultiplied
                                                                      : PixelLayout::rgba8Premultiplied;
    std::optional<ColorSpace> space;
    if (facts.icc) space = ColorSpace::fromICC(*facts.icc);
    const auto wanted = greyOut ? ColorSpace::Model::monochrome : ColorSpace::Model::rgb;
    if (!space || space->model() != wanted) space = greyOut ? ColorSpace::deviceGray() : ColorSpace::sRGB();
    Bitmap bitmap(facts.width, facts.height, layout, *space);
    std::vector<png_bytep> rows(static_cast<std::size_t>(facts.height));
    for (std::int64_t y = 0; y < facts.height; ++y) rows[static_cast<std::size_t>(y)] = bitmap.row(y);
    if (!readRows(reader, facts, greyOut, sixteen, rows) || !readEnd(reader)) throw CodecError::invalidInput();
    if (!greyOut && facts.hasAlpha) premultiply(bitmap);
    return bitmap;
}

// The chunk walk proves the file runs to IEND; libpng then decodes the rows, critical chunks' CRCs
// checked. What follows the image data is not decoded: its chunks were walked already.
bool pngDecodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits) {
    if (!png::isCompletePNG(data)) return false;
    Reader reader(data);
    if (!reader.ready()) return false;
    PngStill facts;
    if (!readInfo(reader, facts) || !limits.allows(facts.width, facts.height)) return false;
    std::vector<png_byte> scratch(static_cast<std::size_t>(facts.width) * 4);
    std::vector<png_bytep> rows(static_cast<std::size_t>(facts.height), scratch.data());
    return readRows(reader, facts, false, false, rows);
}

}  // namespace mirelo::imaging
