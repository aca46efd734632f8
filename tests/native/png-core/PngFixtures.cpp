// libpng and giflib fixtures and reference decoders for the optimiser tests.
#include "PngFixtures.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace mirelo::testing {
namespace {

// Writes PNG, APNG and GIF fixtures into byte vectors and decodes files back with libpng and
// giflib, so that optimiser output is judged by independent decoders. The I/O callbacks reach
// their vector or ReadCursor through the library's user pointer. PNG work runs in setjmp stages
// while the calling function owns the buffers, and APNG frames reuse the IDAT data of separately
// written PNGs. The PNG and GIF writers report failure as empty Bytes, the single-file decoders as
// nullopt.
void writeToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Borrows the file, which must outlive the decode. The PNG and GIF read callbacks both advance
// position.
struct ReadCursor {
    const Bytes* file;
    std::size_t position;
};

void readFromVector(png_structp png, png_bytep data, png_size_t length) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // png_error does not return; it jumps to the setjmp of the running stage, so the copy below
    // never reads past the end.
    if (cursor->position + length > cursor->file->size()) png_error(png, "read past end");
    std::memcpy(data, cursor->file->data() + cursor->position, length);
    cursor->position += length;
}

}  // namespace

namespace {

// libpng reports errors by longjmp, so each stage runs in a function holding only plain pointers.
bool runWrite(png_structp png, png_infop info, const PngSpec* rule, png_colorp palette, int paletteCount,
              png_textp texts, int textCount, png_bytepp rows, Bytes* out) {
    // Has to be armed before the calls below, since an error in any of them lands here. By then
    // out may hold part of a file, which writePng throws away.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, writeToVector, nullptr);
    png_set_IHDR(png, info, rule->width, rule->height, rule->bitDepth, rule->colorType,
                 rule->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (paletteCount) png_set_PLTE(png, info, palette, paletteCount);
    const Bytes& t = rule->transparency;
    if (!t.empty()) {
        // A palette image takes one alpha byte per entry. Other types take a single colour key of
        // big-endian 16-bit samples: two bytes for grey, so {0, 34} gives 34, or six for red,
        // green and blue.
        if (rule->colorType == 3) {
            png_set_tRNS(png, info, t.data(), int(t.size()), nullptr);
        } else {
            png_color_16 key{};
            key.gray = png_uint_16(t[0] << 8 | t[1]);
            if (t.size() >= 6) {
                key.red = key.gray;
                key.green = png_uint_16(t[2] << 8 | t[3]);
                key.blue = png_uint_16(t[4] << 8 | t[5]);
            }
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    if (textCount) png_set_text(png, info, texts, textCount);
    if (!rule->iccProfile.empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, rule->iccProfile.data(),
                     png_uint_32(rule->iccProfile.size()));
    // libpng keeps these row pointers rather than copying the pixels, so they must stay valid
    // until png_write_png is done.
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

Bytes writePng(const PngSpec& rule) {
    Bytes out;
    std::vector<png_bytep> rowPointers(rule.height);
    // The row size comes from the data, not from depth and colour type, so rows must hold height
    // equal rows and height must not be 0. For example, 230 bytes over 23 rows give 10 bytes each.
    const std::size_t rowBytes = rule.rows.size() / rule.height;
    for (std::uint32_t y = 0; y < rule.height; ++y)
        rowPointers[y] = const_cast<png_bytep>(rule.rows.data() + y * rowBytes);
    std::vector<png_color> palette(rule.palette.size() / 3);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {rule.palette[i * 3], rule.palette[i * 3 + 1], rule.palette[i * 3 + 2]};
    std::vector<png_text> texts(rule.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = {};
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // Key and text point into the strings of rule, which therefore must not change before the
        // write ends. The casts are there because libpng declares the fields non-const.
        texts[i].key = const_cast<char*>(rule.texts[i].first.c_str());
        texts[i].text = const_cast<char*>(rule.texts[i].second.c_str());
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The vectors live in this function, outside the one that longjmp returns to, so their
    // destructors run normally after an error too.
    const bool ok = runWrite(png, info, &rule, palette.data(), int(palette.size()), texts.data(), int(texts.size()),
                             rowPointers.data(), &out);
    png_destroy_write_struct(&png, &info);
    return ok ? out : Bytes{};
}

// Colour type and depth stay at the defaults of PngSpec, which must therefore mean 8-bit RGBA,
// with rgba holding width * height * 4 bytes.
Bytes writeRgba8(std::uint32_t width, std::uint32_t height, const Bytes& rgba) {
    PngSpec rule;
    rule.width = width;
    rule.height = height;
    rule.rows = rgba;
    return writePng(rule);
}

namespace {

bool readHeader(png_structp png, png_infop info, ReadCursor* cursor, Decoded* out, std::size_t* rowBytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, cursor, readFromVector);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    // Depth and colour type are read before the transforms are set, so tests see the format stored
    // in the file although the pixels come out as RGBA.
    out->bitDepth = png_get_bit_depth(png, info);
    out->colorType = png_get_color_type(png, info);
    // Expands palettes to RGB, low-depth grey to 8 bits and tRNS to a real alpha channel. 16-bit
    // samples are not reduced, so they take two bytes each in rgba.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    // Adds an opaque alpha only where the image still has none; 0xFFFF means opaque at both 8 and
    // 16 bits.
    png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the transforms, or the row size would be that of the stored format. A 20-pixel
    // 16-bit RGB row then counts 20 * 4 * 2 = 160 bytes instead of 120.
    png_read_update_info(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    return true;
}

bool readRows(png_structp png, png_bytepp rows) {
    // The jump target set in readHeader died when that function returned, so this stage needs its
    // own.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // Reads on to IEND, so damage after the pixel data also fails the decode.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<Decoded> decodePng(const Bytes& file, bool strict) {
    Decoded out;
    ReadCursor cursor{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (strict) png_set_benign_errors(png, 0);
    std::size_t rowBytes = 0;
    bool ok = readHeader(png, info, &cursor, &out, &rowBytes);
    if (ok) {
        // The buffer gets its final size before row pointers into it are taken, as a later resize
        // could leave them dangling.
        out.rgba.resize(rowBytes * out.height);
        std::vector<png_bytep> rows(out.height);
        for (std::uint32_t y = 0; y < out.height; ++y) rows[y] = out.rgba.data() + y * rowBytes;
        ok = readRows(png, rows.data());
    }
    // Runs on success and failure alike, before either return.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return std::nullopt;
    return out;
}

std::vector<Decoded> decodeFrames(const Bytes& file) {
    std::vector<Decoded> frames;
    const auto layout = png::parseFileLayout(file);
    // A separate default image is one of layout.frames, so it appears in the result as well. A
    // broken structure makes parseFileLayout throw instead of giving an empty result.
    for (std::size_t i = 0; i < layout.frames.size(); ++i) {
        auto decoded = decodePng(png::standaloneFramePNG(layout, i));
        // One undecodable frame discards them all, so a caller cannot mistake a partial list for
        // the whole animation.
        if (!decoded) return {};
        frames.push_back(std::move(*decoded));
    }
    return frames;
}

Bytes buildApng(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& frames,
                const std::vector<png::FrameControl>& controls, std::uint32_t playCount, bool separateDefault) {
    Bytes out;
    png::appendSignature(out);
    png::ImageHeader header{width, height, 8, 6, 0, 0, 0};
    png::appendChunk(out, png::types::IHDR, png::serialize(header));
    // The declared count is that of the animation frames and leaves out a separate default image.
    png::appendChunk(out, png::types::acTL, png::serialize(png::AnimationControl{std::uint32_t(frames.size()), playCount}));
    png::AnimationWriter writer(out);
    auto idatOf = [](const Bytes& file) {
        Bytes stream;
        // IDAT chunks are pieces of one zlib stream, so they are joined in file order.
        for (const auto& chunk : png::readChunks(file))
            if (chunk.type == png::types::IDAT) stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
        return stream;
    };
    // Written ahead of the first fcTL, this image stays outside the animation; its pixels are
    // those of the first frame.
    if (separateDefault) writer.imageData(idatOf(writeRgba8(width, height, frames.front())), true);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& c = controls[i];
        writer.frameControl(c);
        const std::size_t w = c.width, h = c.height;
        // Each entry of frames is a full canvas, from which the control's rectangle is cut. For a
        // 4x3 frame at (2, 1) on an 8-pixel-wide canvas, the first copied row starts at byte (1 *
        // 8 + 2) * 4 = 40.
        Bytes cut(w * h * 4);
        for (std::size_t y = 0; y < h; ++y)
            std::memcpy(cut.data() + y * w * 4, frames[i].data() + ((y + c.yOffset) * width + c.xOffset) * 4, w * 4);
        // The flag is true only when the first frame doubles as the default image.
        writer.imageData(idatOf(writeRgba8(c.width, c.height, cut)), i == 0 && !separateDefault);
    }
    png::appendChunk(out, png::types::IEND, {});
    return out;
}

Bytes noiseImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed, bool alpha) {
    Bytes out(std::size_t(width) * height * 4);
    // Unsigned arithmetic wraps by definition, so a seed gives the same image on every platform.
    std::uint32_t s = seed * 2654435761u + 1;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            std::uint8_t* p = out.data() + (y * width + x) * 4;
            // The sum may pass 255 and wrap in the cast: at x = 63 of 64 the ramp gives 251, and
            // noise of 39 makes 290, stored as 34.
            p[0] = std::uint8_t((x * 255 / width + (s >> 24) % 40));
            p[1] = std::uint8_t((y * 255 / height + (s >> 16) % 40));
            p[2] = std::uint8_t(((x + y) * 3 + (s >> 8) % 60));
            p[3] = alpha ? std::uint8_t(128 + (s >> 4) % 128) : 255;
        }
    return out;
}

Bytes gradientImage(std::uint32_t width, std::uint32_t height) {
    Bytes out(std::size_t(width) * height * 4);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = out.data() + (y * width + x) * 4;
            // Dividing by width - 1 lets the last column reach exactly 255. Both sides must be at
            // least 2, or a divisor becomes 0.
            p[0] = std::uint8_t(x * 255 / (width - 1));
            p[1] = std::uint8_t(y * 255 / (height - 1));
            p[2] = std::uint8_t((x + y) * 255 / (width + height - 2));
            p[3] = 255;
        }
    return out;
}

std::vector<png::ChunkType> chunkTypes(const Bytes& file) {
    std::vector<png::ChunkType> types;
    for (const auto& chunk : png::readChunks(file)) types.push_back(chunk.type);
    return types;
}

namespace {

int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

int gifRead(GifFileType* gif, GifByteType* data, int length) {
    auto* cursor = static_cast<ReadCursor*>(gif->UserData);
    // position never passes the file size, so the subtraction cannot wrap. At the end of the file
    // the count falls short of the request, which giflib treats as a read error.
    const std::size_t n = std::min<std::size_t>(length, cursor->file->size() - cursor->position);
    std::memcpy(data, cursor->file->data() + cursor->position, n);
    cursor->position += n;
    return int(n);
}

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

MapPtr makeMap(const std::vector<std::array<std::uint8_t, 3>>& colours) {
    // A null map tells giflib that there is no colour table at this level.
    if (colours.empty()) return nullptr;
    std::vector<GifColorType> entries(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) entries[i] = {colours[i][0], colours[i][1], colours[i][2]};
    // giflib copies the entries, so the local vector may go. It returns null unless the count is a
    // power of two, so palettes need 2, 4, 8 and so on up to 256 colours.
    return MapPtr(GifMakeMapObject(int(colours.size()), entries.data()));
}

}  // namespace

Bytes writeGif(const GifSpec& rule) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    auto global = makeMap(rule.globalPalette);
    // After the first failure ok skips the remaining giflib writes, yet the function still reaches
    // the close call that frees gif.
    bool ok = EGifPutScreenDesc(gif, rule.width, rule.height, 8, 0, global.get()) == GIF_OK;
    if (rule.loop) {
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // The last two bytes are the little-endian repeat count, where 0 means loop forever.
        const GifByteType loop[] = {1, 0, 0};
        ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, sizeof app, app) == GIF_OK &&
             EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    if (!rule.comment.empty()) ok = ok && EGifPutComment(gif, rule.comment.c_str()) == GIF_OK;
    for (const auto& frame : rule.frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = frame.disposal;
        gcb.DelayTime = frame.delay;
        gcb.TransparentColor = frame.transparent < 0 ? NO_TRANSPARENT_COLOR : frame.transparent;
        // The standard control block fills 4 bytes. The spare zeroed ones let a spec ask for an
        // unusual payload size, which must not exceed 16.
        GifByteType gce[16] = {};
        EGifGCBToExtension(&gcb, gce);
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, frame.controlPayloadSize, gce) == GIF_OK;
        auto local = makeMap(frame.localPalette);
        ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                                    local.get()) == GIF_OK;
        // EGifPutLine stores rows in the order given and does not rearrange them for an interlaced
        // frame.
        for (int y = 0; ok && y < frame.height; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(frame.indices.data() + std::size_t(y) * frame.width),
                             frame.width) == GIF_OK;
    }
    // Closing also writes the GIF trailer into out, so it must come before out is returned.
    EGifCloseFile(gif, &error);
    return ok ? out : Bytes{};
}

std::optional<DecodedGif> decodeGif(const Bytes& file) {
    ReadCursor cursor{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, gifRead, &error);
    if (!gif) return std::nullopt;
    // Closes the file on every return path below.
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> owner(gif, [](GifFileType* g) {
        int e = 0;
        DGifCloseFile(g, &e);
    });
    if (DGifSlurp(gif) != GIF_OK) return std::nullopt;
    DecodedGif out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    auto scan = [&](int count, const ExtensionBlock* blocks) {
        for (int i = 0; i < count; ++i) {
            if (blocks[i].Function == COMMENT_EXT_FUNC_CODE) out.hasComment = true;
            if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount >= 11 &&
                std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0)
                out.loop = true;
        }
    };
    // giflib attaches extensions to the image that follows them and keeps only trailing ones on
    // the file, so both places are scanned. The loop and comment blocks from writeGif end up on
    // the first image.
    scan(gif->ExtensionBlockCount, gif->ExtensionBlocks);
    for (int n = 0; n < gif->ImageCount; ++n) {
        const SavedImage& image = gif->SavedImages[n];
        scan(image.ExtensionBlockCount, image.ExtensionBlocks);
        GraphicsControlBlock gcb{};
        // A frame without a control block leaves gcb untouched. The zeroed value would then make
        // index 0 transparent.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, n, &gcb);
        DecodedGifFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.interlaced = image.ImageDesc.Interlace;
        frame.hasLocalTable = image.ImageDesc.ColorMap != nullptr;
        frame.indices.assign(image.RasterBits, image.RasterBits + std::size_t(frame.width) * frame.height);
        frame.delay = gcb.DelayTime;
        frame.disposal = gcb.DisposalMode;
        // A local colour table takes precedence over the global one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (!map) return std::nullopt;
        const std::size_t count = std::size_t(frame.width) * frame.height;
        for (std::size_t i = 0; i < count; ++i) {
            const int index = image.RasterBits[i];
            // Tested before the range check, since a transparent index may lie beyond the colour
            // table. All transparent pixels become the same value, so comparisons ignore which
            // index was used.
            if (index == gcb.TransparentColor) {
                frame.pixels.push_back({0, 0, 0, 0});
                continue;
            }
            // An opaque index outside the table fails the whole decode, so a bad remapping cannot
            // go unnoticed.
            if (index >= map->ColorCount) return std::nullopt;
            const auto c = map->Colors[index];
            frame.pixels.push_back({c.Red, c.Green, c.Blue, 255});
        }
        out.frames.push_back(std::move(frame));
    }
    return out;
}

}  // namespace mirelo::testing
