// WebP sources on libwebp with demux: still images decoded, animation frames counted (and composited).
#include "source/SourceReader.h"

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Xmp.h"
#include "source/FrameDelay.h"
#include "source/Premultiply.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <vector>

namespace mirelo::imaging {
namespace {

// Reads a WebP file in two stages: `open` walks the container once with libwebp's demuxer and
// caches size, flags, delays and metadata, and `frame` later decodes pixels from the reader's own
// copy of the bytes. The property and count methods report those cached fields, so `open` has to
// succeed first, which `openWebP` ensures before handing a reader out. A single image goes through
// `decodeRGBA`, while an animation is composited from its first frame up to the one asked for.
// `webpDecodesWhole` stands apart from the reader and proves by decoding that a file has no broken
// frame.
struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct DecoderDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// Decodes one still bitstream (a whole file or one animation frame's chunks) as straight RGBA rows from
// `firstRow` to its last into `out`, rows `stride` apart. Every row is decoded whatever `firstRow` is;
// the rows above it are just not written out.
bool decodeRGBA(std::span<const std::uint8_t> bitstream, int firstRow, std::uint8_t* out, std::size_t size,
                int stride) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return false;
    // Fills `config.input` from the header; the crop below takes its width and height from there,
    // so this has to come first.
    if (WebPGetFeatures(bitstream.data(), bitstream.size(), &config.input) != VP8_STATUS_OK) return false;
    if (firstRow > 0) {
        config.options.use_cropping = 1;
        config.options.crop_top = firstRow;
        config.options.crop_width = config.input.width;
        config.options.crop_height = config.input.height - firstRow;
    }
    config.output.colorspace = MODE_RGBA;
    // libwebp writes straight into the caller's buffer and allocates no output of its own, so
    // there is no decoder buffer to free afterwards. `size` lets it refuse a buffer too small for
    // the rows at this stride.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out;
    config.output.u.RGBA.size = size;
    config.output.u.RGBA.stride = stride;
    return WebPDecode(bitstream.data(), bitstream.size(), &config) == VP8_STATUS_OK;
}

// A still bitstream within the limits decodes to its end; only its last row or two are written out. The
// first of them is even: libwebp snaps a crop's top to an even row, and a crop ending short of the last
// row would leave that row's alpha undecoded.
bool stillDecodesWhole(std::span<const std::uint8_t> bitstream, const SizeLimits& limits) {
    int width = 0;
    int height = 0;
    // The size comes from the header alone, so an image over the limits is turned away before its
    // row buffer is allocated or any pixel is decoded.
    if (!WebPGetInfo(bitstream.data(), bitstream.size(), &width, &height) || !limits.allows(width, height))
        return false;
    // For height 8, 7 & ~1 gives row 6, so two rows are kept; for height 7, 6 & ~1 gives row 6
    // again and one row is kept. Height 1 gives 0, which decodes without a crop.
    const int firstRow = (height - 1) & ~1;
    std::vector<std::uint8_t> lastRows(static_cast<std::size_t>(width) * 4 *
                                       static_cast<std::size_t>(height - firstRow));
    return decodeRGBA(bitstream, firstRow, lastRows.data(), lastRows.size(), width * 4);
}

class WebpReader final : public SourceReader {
public:
    // Copies the input because `frame` decodes from it long after the caller's span may have gone.
    explicit WebpReader(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    // Accepts a file that is cut short, as long as the demuxer could read its headers; `complete_`
    // records whether the whole container was there. Returns false only when no demuxer could be
    // made or the container does not parse.
    bool open() {
        WebPData whole{data_.data(), data_.size()};
        WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
        std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&whole, &state));
        if (!demux || state == WEBP_DEMUX_PARSE_ERROR) return false;
        complete_ = state == WEBP_DEMUX_DONE;
        width_ = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
        height_ = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
        frames_ = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
        const std::uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
        alpha_ = flags & ALPHA_FLAG;
        loopCount_ = WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT);
        WebPChunkIterator chunk;
        // The iterator points into memory it does not own for us, so the payload is copied out
        // before release. A missing chunk leaves the field empty, which `frame` and
        // `frameProperties` then have to cope with.
        if (WebPDemuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
            icc_.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
            exif_.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        // The trailing space belongs to the name: chunk names are four characters long.
        if (WebPDemuxGetChunk(demux.get(), "XMP ", 1, &chunk)) {
            xmp_.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
        }
        // libwebp numbers frames from 1, so frame 1's delay lands at index 0. The list can end up
        // shorter than `frames_`, through the cap or a frame that cannot be fetched, which is why
        // `frameProperties` checks its size and not the frame count.
        for (std::uint32_t i = 1; i <= frames_ && i <= 100000; ++i) {
            WebPIterator it;
            if (!WebPDemuxGetFrame(demux.get(), static_cast<int>(i), &it)) break;
            delaysMs_.push_back(it.duration);
            // One frame with alpha is enough to mark the file as having it, even if the
            // container's flag is unset.
            if (it.has_alpha) alpha_ = true;
            WebPDemuxReleaseIterator(&it);
        }
        return true;
    }

    std::string_view type() const override { return "org.webmproject.webp"; }
    bool complete() const override { return complete_ && frames_ >= 1; }
    std::int64_t frameCount() const override { return frames_; }

    // Each frame reports the canvas size, not its own rectangle, since `frame` returns composited
    // canvases.
    PropertyMap frameProperties(std::int64_t index) const override {
        PropertyMap p;
        setPixelSize(p, width_, height_);
        p[std::string(property::depth)] = std::int64_t{8};
        p[std::string(property::hasAlpha)] = alpha_;
        p[std::string(property::colorModel)] = "RGB";
        // Stills get no timing group. A negative index turns into a huge unsigned value in the
        // cast and fails the comparison too.
        if (frames_ > 1 && static_cast<std::size_t>(index) < delaysMs_.size()) {
            PropertyMap group;
            // Milliseconds to seconds: 40 becomes 0.04.
            const double delay = delaysMs_[static_cast<std::size_t>(index)] / 1000.0;
            group[std::string(property::unclampedDelayTime)] = delay;
            group[std::string(property::delayTime)] = clampedDelay(delay);
            // Passed on as stored; in WebP a count of 0 means looping without end.
            group[std::string(property::gifLoopCount)] = std::int64_t{loopCount_};
            p["{WebP}"] = std::move(group);
        }
        if (!exif_.empty()) exif::merge(p, exif_);
        xmp::store(p, xmp_);
        return p;
    }

    // Both decoding paths write straight alpha into a bitmap already labelled premultiplied, so
    // `premultiply` has to run once after them and before the bitmap is returned. A decoding
    // failure throws, so no partly filled bitmap gets out.
    Bitmap frame(std::int64_t index) const override {
        checkImageSize(width_, height_);
        std::optional<ColorSpace> space = ColorSpace::fromICC(icc_);
        // The decoded pixels are RGB, so a profile for another colour model could not describe
        // them; sRGB stands in for it, as for a profile that yields no colour space.
        if (!space || space->model() != ColorSpace::Model::rgb) space = ColorSpace::sRGB();
        Bitmap bitmap(width_, height_, PixelLayout::rgba8Premultiplied, *space);
        if (frames_ <= 1) {
            const int stride = static_cast<int>(bitmap.bytesPerRow());
            if (!decodeRGBA(data_, 0, bitmap.mutableData().data(), bitmap.mutableData().size(), stride))
                throw CodecError::invalidInput();
        } else {
            decodeAnimated(index, bitmap);
        }
        premultiply(bitmap);
        return bitmap;
    }

private:
    // The decoder only moves forward, and a frame may blend over what came before, so reaching
    // index 3 takes four `WebPAnimDecoderGetNext` calls, each time from a fresh decoder.
    void decodeAnimated(std::int64_t index, Bitmap& bitmap) const {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) throw CodecError::invalidInput();
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        WebPData whole{data_.data(), data_.size()};
        std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder(WebPAnimDecoderNew(&whole, &options));
        if (!decoder) throw CodecError::invalidInput();
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        for (std::int64_t i = 0; i <= index; ++i)
            if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) throw CodecError::invalidInput();
        // `pixels` belongs to the decoder and dies with it at the end of this method, hence the
        // copy.
        std::memcpy(bitmap.mutableData().data(), pixels, bitmap.mutableData().size());
    }

    ByteString data_;
    std::int64_t width_ = 0, height_ = 0;
    std::uint32_t frames_ = 0;
    bool alpha_ = false;
    bool complete_ = false;
    std::uint32_t loopCount_ = 0;
    // In milliseconds; entry i belongs to libwebp's frame i + 1.
    std::vector<int> delaysMs_;
    ByteString icc_;
    ByteString exif_;
    ByteString xmp_;
};

}  // namespace

// An animation must be complete, its canvas within the limits, and every frame decode on its own.
bool webpDecodesWhole(std::span<const std::uint8_t> data, const SizeLimits& limits) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) return false;
    if (!features.has_animation) return stillDecodesWhole(data, limits);
    WebPData whole{data.data(), data.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&whole, &state));
    // Stricter than `WebpReader::open`, which also takes a partly parsed file.
    if (!demux || state != WEBP_DEMUX_DONE) return false;
    if (!limits.allows(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH),
                       WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)))
        return false;
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return false;
    bool ok = true;
    do {
        // The fragment is a view into `data` and is checked at the frame's own size, without
        // compositing. The first failure ends the loop, and the iterator is released below either
        // way.
        ok = stillDecodesWhole({frame.fragment.bytes, frame.fragment.size}, limits);
    } while (ok && WebPDemuxNextFrame(&frame));
    WebPDemuxReleaseIterator(&frame);
    return ok;
}

std::unique_ptr<SourceReader> openWebP(std::span<const std::uint8_t> data) {
    auto reader = std::make_unique<WebpReader>(data);
    if (!reader->open()) return nullptr;
    return reader;
}

}  // namespace mirelo::imaging
