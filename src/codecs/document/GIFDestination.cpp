// The GIF writer on giflib: full-canvas frames, each with its own quantised colour table and control block.
#include "FrameDestination.h"

#include "FrameTiming.h"
#include "GIFFramePalette.h"
#include "mirelo/codecs/PNGWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace mirelo::documents {
namespace {

// Builds a GIF in memory through giflib, one frame at a time. The first frame opens the stream,
// fixes the logical screen and writes the loop block, so the container properties have to be set
// before it. Each frame is then cropped to that screen if needed, indexed against a palette of its
// own, and written as a control block followed by its image. Closing the stream completes the
// bytes, which finalize hands over. A giflib call that reports failure ends in an encodingFailed
// error.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapHandle = std::unique_ptr<ColorMapObject, MapFree>;

// The write callback of giflib: UserData is the address of out_ given to EGifOpen. Returning the
// full length reports that every byte was taken; a smaller number would count as a write error.
int appendOutput(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<ByteString*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// The smallest bit count whose power of two holds the entries, at least 1: 3 entries need 2 bits,
// 256 need 8.
int bitsFor(std::size_t entries) {
    int bits = 1;
    while ((std::size_t(1) << bits) < entries) ++bits;
    return bits;
}

class GIFDestination final : public FrameDestination {
public:
    void setProperties(const PropertyMap& container) override {
        // The GIF group wins; the PNG group is asked only when GIF states no valid count, which
        // lets an APNG source keep its looping.
        loopCount_ = loopCountIn(container, property::gifDictionary);
        if (!loopCount_) loopCount_ = loopCountIn(container, property::pngDictionary);
    }

    void addFrame(Bitmap frame, const PropertyMap& properties) override {
        if (!gif_) open(frame.width(), frame.height());
        // A frame smaller than the screen keeps its own size and is placed at the top left corner.
        const auto width = std::min<std::int64_t>(frame.width(), screenWidth_);
        const auto height = std::min<std::int64_t>(frame.height(), screenHeight_);
        const ByteString rgba = pngwrite::straightRGBA8(frame);
        ByteString cropped;
        const ByteString* pixels = &rgba;
        if (width != frame.width() || height != frame.height()) {
            // A page larger than the first one is cut to the logical screen, which GIF cannot grow.
            cropped.resize(std::size_t(width * height * 4));
            for (std::int64_t y = 0; y < height; ++y)
                std::memcpy(cropped.data() + y * width * 4, rgba.data() + y * frame.width() * 4, std::size_t(width * 4));
            pixels = &cropped;
        }
        const gifwrite::IndexedFrame indexed = gifwrite::indexFrame(*pixels, std::size_t(width * height));
        writeControl(indexed, frameDelay(properties, property::gifDictionary, property::pngDictionary));
        writeImage(indexed, width, height);
    }

    ByteString finalize() override {
        // Without a single frame no stream was ever opened, so there is nothing to close and the
        // call fails.
        if (!gif_) throw CodecError::encodingFailed("gif");
        int error = 0;
        // The close writes the trailer into out_, so it has to come before the move. release()
        // gives up ownership first; otherwise GifCloser would close the same handle a second time.
        if (EGifCloseFile(gif_.release(), &error) != GIF_OK) throw CodecError::encodingFailed("gif");
        return std::move(out_);
    }

private:
    void open(std::int64_t width, std::int64_t height) {
        // The screen descriptor stores each side in 16 bits.
        if (width > 65535 || height > 65535) throw CodecError::encodingFailed("gif");
        int error = 0;
        gif_.reset(EGifOpen(&out_, appendOutput, &error));
        if (!gif_) throw CodecError::encodingFailed("gif");
        // Selects GIF89a, which the control and application extensions belong to. The version goes
        // out with the screen descriptor, so it must be set before that call.
        EGifSetGifVersion(gif_.get(), true);
        screenWidth_ = width;
        screenHeight_ = height;
        check(EGifPutScreenDesc(gif_.get(), int(width), int(height), 8, 0, nullptr));
        // GIF readers show a file without the looping block once; a count of 1 means exactly that.
        if (loopCount_ && *loopCount_ != 1) {
            // The count is stored low byte first after the sub-block id 1: 300 becomes 1, 0x2C,
            // 0x01. Zero is written as it is, and readers take it as looping forever.
            const auto count = std::uint16_t(std::min<std::int64_t>(*loopCount_, 65535));
            const std::array<GifByteType, 3> loop{1, GifByteType(count & 0xFF), GifByteType(count >> 8)};
            check(EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE));
            check(EGifPutExtensionBlock(gif_.get(), 11, "NETSCAPE2.0"));
            check(EGifPutExtensionBlock(gif_.get(), int(loop.size()), loop.data()));
            check(EGifPutExtensionTrailer(gif_.get()));
        }
    }

    void writeControl(const gifwrite::IndexedFrame& indexed, double delay) {
        GraphicsControlBlock control{};
        // Every frame is a whole composited canvas: transparent ones must clear what lies beneath.
        control.DisposalMode = indexed.transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = gifDelay(delay);
        control.TransparentColor = indexed.transparent ? int(*indexed.transparent) : NO_TRANSPARENT_COLOR;
        std::array<GifByteType, 4> extension{};
        EGifGCBToExtension(&control, extension.data());
        // A control block applies to the image that follows it, so this has to be written before
        // writeImage runs.
        check(EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, int(extension.size()), extension.data()));
    }

    void writeImage(const gifwrite::IndexedFrame& indexed, std::int64_t width, std::int64_t height) {
        const std::size_t entries = indexed.palette.size() / 3;
        // GIF colour tables have a power-of-two size of at least 2, so the palette is padded with
        // black: 5 colours give 3 bits and 8 slots, of which the last 3 are never indexed.
        const int bits = bitsFor(std::max<std::size_t>(entries, 2));
        std::vector<GifColorType> colours(std::size_t(1) << bits, GifColorType{0, 0, 0});
        for (std::size_t i = 0; i < entries; ++i)
            colours[i] = {indexed.palette[i * 3], indexed.palette[i * 3 + 1], indexed.palette[i * 3 + 2]};
        MapHandle map(GifMakeMapObject(int(colours.size()), colours.data()));
        if (!map) throw CodecError::encodingFailed("gif");
        check(EGifPutImageDesc(gif_.get(), 0, 0, int(width), int(height), false, map.get()));
        // EGifPutLine takes a mutable row, while the indices are const here, so each line is
        // copied into this buffer first.
        std::vector<GifPixelType> row(static_cast<std::size_t>(width));
        for (std::int64_t y = 0; y < height; ++y) {
            std::memcpy(row.data(), indexed.indices.data() + y * width, std::size_t(width));
            check(EGifPutLine(gif_.get(), row.data(), int(width)));
        }
    }

    static void check(int status) {
        if (status != GIF_OK) throw CodecError::encodingFailed("gif");
    }

    // Declared before gif_ on purpose of lifetime: members are destroyed in reverse order, so when
    // an error leaves the stream open, GifCloser can still write its last bytes into a living
    // buffer.
    ByteString out_;
    GifHandle gif_;
    std::optional<std::int64_t> loopCount_;
    std::int64_t screenWidth_ = 0;
    std::int64_t screenHeight_ = 0;
};

}  // namespace

std::unique_ptr<FrameDestination> makeGIFDestination() { return std::make_unique<GIFDestination>(); }

}  // namespace mirelo::documents
