// GIF sources on giflib: every frame found by one pass that skips the pixel data, frames composited on demand.
#include "source/SourceReader.h"

#include "mirelo/core/Format.h"
#include "source/FrameDelay.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mirelo::imaging {
namespace {

// The cursor giflib reads through. `position` never passes the end of `data`, because each read is
// clamped to what is left, so the subtraction in readFromMemory cannot wrap.
struct MemoryInput {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

// Hands over what remains when giflib asks for more: with 10 bytes left and 255 wanted it copies
// 10 and returns 10. giflib takes the short count as a read error, which is how truncated data
// ends a walk.
int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    if (length < 0) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), input->data.size() - input->position);
    std::memcpy(out, input->data.data() + input->position, n);
    input->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    // The error code is dropped because a deleter has no way to report it.
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Empty colors stand for an absent color map; paint() relies on that to fall back from the local
// palette to the global one.
struct Palette {
    std::vector<GifColorType> colors;
};

// What is known of one image before its pixels are decoded. A `transparent` of -1 means no
// transparent index; pixel indices run from 0 to 255, so none of them can match it.
struct FrameInfo {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    Palette local;
    int disposal = 0;
    int transparent = -1;
    int delayCentiseconds = 0;
};

// Facts gathered while stepping through the records. The reader keeps the one filled by open();
// the other passes hand readExtension a throwaway, since they need the records consumed but not
// their values.
struct Walk {
    int screenWidth = 0, screenHeight = 0;
    Palette global;
    std::vector<FrameInfo> frames;
    int loopCount = 1;  // no NETSCAPE block: shown once
    bool complete = false;
};

// Copies the colors because giflib owns the map and frees it with the handle. A null or empty map
// gives an empty palette.
Palette paletteOf(const ColorMapObject* map) {
    Palette p;
    if (map && map->Colors && map->ColorCount > 0) p.colors.assign(map->Colors, map->Colors + std::min(map->ColorCount, 256));
    return p;
}

// Reads one extension block and its continuations; fills graphic control and loop count facts.
bool readExtension(GifFileType* gif, FrameInfo& pending, Walk& walk) {
    int code = 0;
    GifByteType* block = nullptr;
    // An extension without data yields a null block, so the loop is skipped and nothing changes.
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    bool netscape = false;
    bool first = true;
    while (block) {
        // giflib puts the length of each sub-block in block[0], so the data starts at block[1] and
        // the length is checked before any byte is used.
        if (code == GRAPHICS_EXT_FUNC_CODE && first && block[0] >= 4) {
            // Bits 2 to 4 hold the disposal method and bit 0 says whether the transparent index
            // counts. A packed byte of 0x09 gives disposal 2 and takes block[4] as transparent.
            pending.disposal = (block[1] >> 2) & 7;
            // Low byte first, in hundredths of a second: 0x2C then 0x01 is 44 + 256 = 300, or
            // three seconds.
            pending.delayCentiseconds = block[2] | (block[3] << 8);
            pending.transparent = (block[1] & 1) ? block[4] : -1;
        } else if (code == APPLICATION_EXT_FUNC_CODE && first && block[0] == 11) {
            // Only the first sub-block names the application. The flag then lets the later
            // sub-blocks be read as loop data, which keeps other applications' data from being
            // taken for a count.
            netscape = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
        } else if (netscape && block[0] >= 3 && block[1] == 1) {
            // The count is stored as found, including 0, which by convention means looping
            // forever.
            walk.loopCount = block[2] | (block[3] << 8);
        }
        first = false;
        // giflib sets the block to null at the terminator, which ends the loop with the whole
        // extension consumed and the next record ready to be read.
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// DGifOpen already reads the header and screen description, so a null handle means those failed.
// The handle keeps the address of `input`, which therefore has to outlive it and must not move.
GifHandle openGif(MemoryInput& input) {
    int error = 0;
    return GifHandle(DGifOpen(&input, readFromMemory, &error));
}

// Decodes an image's rows in stored order (the four passes of an interlaced one) to out + row × stride; a
// stride of 0 decodes them all into one scratch row.
bool readLines(GifFileType* gif, int width, int height, bool interlaced, GifPixelType* out, std::size_t stride) {
    const auto line = [&](int y) {
        return DGifGetLine(gif, out + static_cast<std::size_t>(y) * stride, width) != GIF_ERROR;
    };
    if (interlaced) {
        // Start row and spacing of each pass. For a height of 10 the rows arrive as 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9. A pass that starts beyond the height reads nothing.
        static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < height; y += step[pass])
                if (!line(y)) return false;
    } else {
        for (int y = 0; y < height; ++y)
            if (!line(y)) return false;
    }
    return true;
}

// open() has to succeed before anything else is called, because it fills the walk that the other
// methods answer from. No decoder is kept afterwards: frame() starts a new one over the stored
// bytes and matches images to the recorded frames by their order.
class GifReader final : public SourceReader {
public:
    // The bytes are copied, so the reader does not depend on the caller's buffer when frame()
    // reads them again later.
    explicit GifReader(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    // Fails only when the header cannot be read. A later error just stops the walk: the frames
    // found so far stay usable and `complete` remains false.
    bool open() {
        MemoryInput input{data_, 0};
        GifHandle gif = openGif(input);
        if (!gif) return false;
        walk_.screenWidth = gif->SWidth;
        walk_.screenHeight = gif->SHeight;
        walk_.global = paletteOf(gif->SColorMap);
        // Graphic control data comes before the image it applies to, so it is collected here,
        // copied into the next frame and then reset so that it does not leak into the one after.
        FrameInfo pending;
        for (;;) {
            GifRecordType record;
            if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
                // A file that ends cleanly after its last frame but lacks the trailer still counts as whole.
                walk_.complete = !walk_.frames.empty() && input.position >= data_.size();
                break;
            }
            if (record == TERMINATE_RECORD_TYPE) {
                walk_.complete = true;
                break;
            }
            if (record == EXTENSION_RECORD_TYPE) {
                if (!readExtension(gif.get(), pending, walk_)) break;
                continue;
            }
            if (record != IMAGE_DESC_RECORD_TYPE) break;
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
            FrameInfo frame = pending;
            frame.left = gif->Image.Left;
            frame.top = gif->Image.Top;
            frame.width = gif->Image.Width;
            frame.height = gif->Image.Height;
            frame.interlaced = gif->Image.Interlace;
            frame.local = paletteOf(gif->Image.ColorMap);
            // giflib keeps every image description it reads; the pixel data we skip here.
            int codeSize = 0;
            GifByteType* block = nullptr;
            // Steps over the compressed sub-blocks without decompressing them. The next record can
            // only be read once giflib reports a null block, the end of this image's data.
            if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR) break;
            bool ok = true;
            while (block) {
                if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR) {
                    ok = false;
                    break;
                }
            }
            // A frame whose data breaks off is not recorded, so frameCount() covers only images
            // whose data blocks were all present.
            if (!ok) break;
            walk_.frames.push_back(std::move(frame));
            pending = FrameInfo{};
        }
        // A missing screen size is replaced by the extent of the frames. Images of 100×50 at (0,
        // 0) and 40×40 at (80, 20) give a screen of 120×60.
        if (walk_.screenWidth <= 0 || walk_.screenHeight <= 0) {
            for (const auto& f : walk_.frames) {
                walk_.screenWidth = std::max(walk_.screenWidth, f.left + f.width);
                walk_.screenHeight = std::max(walk_.screenHeight, f.top + f.height);
            }
        }
        return true;
    }

    std::string_view type() const override { return "com.compuserve.gif"; }
    // A trailer with no image before it does not make a complete source.
    bool complete() const override { return walk_.complete && !walk_.frames.empty(); }
    std::int64_t frameCount() const override { return static_cast<std::int64_t>(walk_.frames.size()); }

    // The index must lie in [0, frameCount()). The size given is the screen's, not the image's own
    // rectangle, because frame() returns the full canvas.
    PropertyMap frameProperties(std::int64_t index) const override {
        PropertyMap p;
        setPixelSize(p, walk_.screenWidth, walk_.screenHeight);
        p[std::string(property::depth)] = std::int64_t{8};
        p[std::string(property::colorModel)] = "RGB";
        const FrameInfo& frame = walk_.frames[static_cast<std::size_t>(index)];
        p[std::string(property::hasAlpha)] = frame.transparent >= 0;
        PropertyMap gifGroup;
        const double delay = frame.delayCentiseconds / 100.0;
        gifGroup[std::string(property::unclampedDelayTime)] = delay;
        // Both values are reported: a stored delay of 1 gives 0.01 unclamped and 0.1 here.
        gifGroup[std::string(property::delayTime)] = clampedDelay(delay);
        gifGroup[std::string(property::gifLoopCount)] = std::int64_t{walk_.loopCount};
        gifGroup["HasGlobalColorMap"] = !walk_.global.colors.empty();
        p[std::string(property::gifDictionary)] = std::move(gifGroup);
        return p;
    }

    PropertyMap fileProperties() const override {
        PropertyMap group;
        group[std::string(property::gifLoopCount)] = std::int64_t{walk_.loopCount};
        group["HasGlobalColorMap"] = !walk_.global.colors.empty();
        PropertyMap p;
        p[std::string(property::gifDictionary)] = std::move(group);
        return p;
    }

    // Replays the file from its first image, since a frame may cover only part of the canvas and
    // build on what earlier ones left. The cost therefore grows with the index.
    Bitmap frame(std::int64_t index) const override {
        // Checked before the canvas is allocated, because the size comes from the file.
        checkImageSize(walk_.screenWidth, walk_.screenHeight);
        Bitmap canvas(walk_.screenWidth, walk_.screenHeight, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
        MemoryInput input{data_, 0};
        GifHandle gif = openGif(input);
        if (!gif) throw CodecError::invalidInput();
        std::int64_t current = 0;
        std::vector<GifPixelType> indices;
        std::optional<ByteString> saved;
        FrameInfo ignored;
        Walk scratch;
        for (;;) {
            GifRecordType record;
            if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) throw CodecError::invalidInput();
            // The trailer came before the wanted frame was reached, so there is nothing to return.
            if (record == TERMINATE_RECORD_TYPE) throw CodecError::invalidInput();
            if (record == EXTENSION_RECORD_TYPE) {
                // Extensions must be consumed to reach the next image, but their values were
                // already recorded by open().
                if (!readExtension(gif.get(), ignored, scratch)) throw CodecError::invalidInput();
                continue;
            }
            if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR) throw CodecError::invalidInput();
            // `current` counts images in the order open() recorded them, so it picks the matching
            // entry; at() throws if there is none.
            const FrameInfo& info = walk_.frames.at(static_cast<std::size_t>(current));
            checkImageSize(info.width, info.height);
            indices.assign(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height), 0);
            if (!readLines(gif.get(), info.width, info.height, info.interlaced, indices.data(),
                           static_cast<std::size_t>(info.width)))
                throw CodecError::invalidInput();
            const bool last = current == index;
            // The copy is taken before painting because disposal 3 brings back what was there
            // before this frame. The wanted frame is never disposed of, so it needs no copy.
            if (!last && info.disposal == 3) saved = ByteString(canvas.data().begin(), canvas.data().end());
            paint(canvas, info, indices);
            // Returned before disposal, which only prepares the canvas for the following frame.
            if (last) return canvas;
            dispose(canvas, info, saved);
            ++current;
        }
    }

private:
    void paint(Bitmap& canvas, const FrameInfo& info, const std::vector<GifPixelType>& indices) const {
        // A local palette replaces the global one entirely; the two are not mixed.
        const Palette& palette = info.local.colors.empty() ? walk_.global : info.local;
        // Parts of a frame outside the logical screen are cut off.
        const int x0 = std::max(info.left, 0), y0 = std::max(info.top, 0);
        const int x1 = std::min<std::int64_t>(info.left + info.width, canvas.width());
        const int y1 = std::min<std::int64_t>(info.top + info.height, canvas.height());
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* d = canvas.row(y);
            const GifPixelType* s = indices.data() + static_cast<std::size_t>(y - info.top) * static_cast<std::size_t>(info.width);
            for (int x = x0; x < x1; ++x) {
                const int i = s[x - info.left];
                // Skipped pixels keep what the canvas already holds, so earlier frames show
                // through.
                if (i == info.transparent) continue;
                std::uint8_t* px = d + static_cast<std::size_t>(x) * 4;
                // An index past the end of the palette is drawn as opaque black, as is every index
                // when neither palette exists.
                if (static_cast<std::size_t>(i) < palette.colors.size()) {
                    px[0] = palette.colors[i].Red, px[1] = palette.colors[i].Green, px[2] = palette.colors[i].Blue;
                } else {
                    px[0] = px[1] = px[2] = 0;
                }
                // Painted pixels are fully opaque, so their plain color values are already correct
                // as premultiplied ones.
                px[3] = 255;
            }
        }
    }

    // Method 2 clears the frame's rectangle to transparent and method 3 restores the copy made
    // before painting; other values leave the canvas as it is.
    static void dispose(Bitmap& canvas, const FrameInfo& info, std::optional<ByteString>& saved) {
        if (info.disposal == 3 && saved) {
            // The copy was taken from this same canvas in full, so the sizes match.
            std::memcpy(canvas.mutableData().data(), saved->data(), saved->size());
            saved.reset();
            return;
        }
        if (info.disposal != 2) return;
        const int x0 = std::max(info.left, 0), y0 = std::max(info.top, 0);
        const int x1 = std::min<std::int64_t>(info.left + info.width, canvas.width());
        const int y1 = std::min<std::int64_t>(info.top + info.height, canvas.height());
        // A frame wholly to the right of the screen gives an empty range, such as x0 = 120 and x1
        // = 100; the test keeps that negative width from becoming a huge unsigned length.
        for (int y = y0; y < y1; ++y)
            if (x1 > x0) std::memset(canvas.row(y) + static_cast<std::size_t>(x0) * 4, 0, static_cast<std::size_t>(x1 - x0) * 4);
    }

    ByteString data_;
    Walk walk_;
};

}  // namespace

// Unlike the reader's walk, every image's pixel data is decoded and a file that lacks its trailer fails.
bool gifDecodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits) {
    MemoryInput input{data, 0};
    GifHandle gif = openGif(input);
    // The screen size is tested before any image is read.
    if (!gif || !limits.allows(gif->SWidth, gif->SHeight)) return false;
    std::vector<GifPixelType> scratch;
    FrameInfo ignored;
    Walk facts;
    int images = 0;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return false;
        // A file with a trailer but no image does not count as decoded.
        if (record == TERMINATE_RECORD_TYPE) return images > 0;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), ignored, facts)) return false;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
        const GifImageDesc& image = gif->Image;
        if (!limits.allows(image.Width, image.Height)) return false;
        // One row is enough, because the stride of 0 below makes each row overwrite the last; the
        // pixels themselves are not used.
        scratch.resize(static_cast<std::size_t>(image.Width));
        if (!readLines(gif.get(), image.Width, image.Height, image.Interlace, scratch.data(), 0)) return false;
        ++images;
    }
}

// Returns null when the header cannot be read, and a reader otherwise, even if no frame was found.
std::unique_ptr<SourceReader> openGIF(std::span<const std::uint8_t> data) {
    auto reader = std::make_unique<GifReader>(data);
    if (!reader->open()) return nullptr;
    return reader;
}

}  // namespace mirelo::imaging
