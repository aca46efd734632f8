// PNG and APNG sources: still images through libpng, animation frames composited from the shared chunk layer.
#include "source/SourceReader.h"

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/PNGChunks.h"
#include "mirelo/imaging/Xmp.h"
#include "source/FrameDelay.h"
#include "source/PngDecoder.h"

#include <algorithm>
#include <cstring>

namespace mirelo::imaging {
namespace {

// The iTXt keyword under which PNG files carry XMP, with its NUL.
constexpr std::string_view xmpKeyword{"XML:com.adobe.xmp\0", 18};

// The packet of an uncompressed XMP iTXt chunk; a compressed one stays an ordinary text chunk.
std::optional<std::span<const std::uint8_t>> xmpText(std::span<const std::uint8_t> data) {
    // The two extra bytes are the compression flag and the compression method, so the 18-byte
    // keyword needs at least 20 bytes of data.
    if (data.size() < xmpKeyword.size() + 2 || std::memcmp(data.data(), xmpKeyword.data(), xmpKeyword.size()) != 0)
        return std::nullopt;
    if (data[xmpKeyword.size()] != 0) return std::nullopt;
    // The language tag and the translated keyword, each ended by a NUL, come before the text.
    std::size_t at = xmpKeyword.size() + 2;
    // With both fields empty, bytes 20 and 21 are their NULs and the text starts at 22.
    for (int field = 0; field < 2; ++field) {
        while (at < data.size() && data[at] != 0) ++at;
        // A field without its NUL means a malformed chunk; it is then kept as an ordinary text
        // chunk.
        if (at >= data.size()) return std::nullopt;
        ++at;
    }
    // The text runs to the end of the chunk without a closing NUL, and may be empty.
    return data.subspan(at);
}

// Stores the four type bytes in big-endian order and then the data, without length or CRC; ten
// bytes of tEXt data become 14. The type has to go along because chunks of different types share
// one list.
PropertyValue typedChunk(const png::ChunkView& chunk) {
    ByteString bytes;
    png::appendBE32(bytes, chunk.type);
    bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
    return bytes;
}

// Works in one of two modes, chosen by whether open() fills layout_. Without it the file is a
// single still image; with it, frames are composited from the animation. open() must succeed
// before the other methods are used, and the reader keeps its own copy of the file bytes.
class PngReader final : public SourceReader {
public:
    explicit PngReader(std::span<const std::uint8_t> data) : data_(data.begin(), data.end()) {}

    bool open() {
        // libpng must accept the header first; failing that, nothing else is tried.
        auto facts = readPngInfo(data_);
        if (!facts) return false;
        facts_ = *facts;
        png::ChunkReader walk(data_);
        // This walk gathers metadata from the whole file, including chunks after the image data.
        // Data that ends before IEND still opens, but complete_ stays false.
        while (auto chunk = walk.next()) {
            if (chunk->type == png::types::IEND) {
                complete_ = true;
                break;
            }
            keepMetadata(*chunk);
        }
        try {
            png::FileLayout layout = png::parseFileLayout(data_);
            // An animation without frames is treated as a still image, so whenever layout_ is set
            // there is at least one frame and animation is present. Later code dereferences both
            // on that basis.
            if (layout.animation && layout.animationFrameCount() >= 1) layout_ = std::move(layout);
        } catch (const png::ChunkError&) {
            // A broken animation is read as the still image libpng can decode.
        }
        return true;
    }

    std::string_view type() const override { return "public.png"; }
    bool complete() const override { return complete_; }
    std::int64_t frameCount() const override {
        return layout_ ? static_cast<std::int64_t>(layout_->animationFrameCount()) : 1;
    }

    PropertyMap frameProperties(std::int64_t index) const override {
        PropertyMap p;
        setPixelSize(p, facts_.width, facts_.height);
        // Reports the depth of the decoded samples: 1, 2 and 4-bit images are expanded to 8 when
        // decoded.
        p[std::string(property::depth)] = std::int64_t{facts_.bitDepth == 16 ? 16 : 8};
        p[std::string(property::hasAlpha)] = facts_.hasAlpha;
        // Bit 2 of the colour type marks colour, so types 2, 3 (palette) and 6 are RGB, while 0
        // and 4 are grey.
        p[std::string(property::colorModel)] = (facts_.colorType & 2) ? "RGB" : "Gray";
        PropertyMap pngGroup;
        pngGroup["InterlaceType"] = std::int64_t{facts_.interlaced ? 1 : 0};
        if (facts_.gamma) pngGroup["Gamma"] = *facts_.gamma;
        if (facts_.sRGBChunk) pngGroup["sRGBIntent"] = std::int64_t{0};
        if (facts_.pixelsPerMeter) {
            pngGroup["XPixelsPerMeter"] = static_cast<std::int64_t>(facts_.pixelsPerMeter->first);
            pngGroup["YPixelsPerMeter"] = static_cast<std::int64_t>(facts_.pixelsPerMeter->second);
            // An inch is 0.0254 m, so 11811 pixels per metre comes to about 300 dpi.
            p[std::string(property::dpiWidth)] = facts_.pixelsPerMeter->first * 0.0254;
            p[std::string(property::dpiHeight)] = facts_.pixelsPerMeter->second * 0.0254;
        }
        if (layout_) {
            const auto& frame = layout_->frames[frameSlot(index)];
            // A frame without a control chunk counts as having no delay. Both the raw and the
            // clamped value are stored.
            const double delay = frame.control ? frame.control->delaySeconds() : 0.0;
            pngGroup[std::string(property::apngUnclampedDelayTime)] = delay;
            pngGroup[std::string(property::apngDelayTime)] = clampedDelay(delay);
            pngGroup[std::string(property::apngLoopCount)] = static_cast<std::int64_t>(layout_->animation->playCount);
        }
        p[std::string(property::pngDictionary)] = std::move(pngGroup);
        if (facts_.icc)
            if (auto space = ColorSpace::fromICC(*facts_.icc); space && space->name())
                p[std::string(property::profileName)] = *space->name();
        if (!facts_.exif.empty()) exif::merge(p, facts_.exif);
        xmp::store(p, xmp_);
        if (!textChunks_.empty()) p[std::string(property::pngTextChunks)] = textChunks_;
        // Where an sRGB or iCCP chunk describes the colours, readers ignore gamma and chromaticities, and the
        // writer describes the space itself.
        if (!colorChunks_.empty() && !facts_.sRGBChunk && !facts_.icc)
            p[std::string(property::pngColorChunks)] = colorChunks_;
        return p;
    }

    // The loop count belongs to the whole animation, so it appears here as well as with each
    // frame; a still image has no file properties.
    PropertyMap fileProperties() const override {
        if (!layout_) return {};
        PropertyMap group;
        group[std::string(property::apngLoopCount)] = static_cast<std::int64_t>(layout_->animation->playCount);
        PropertyMap p;
        p[std::string(property::pngDictionary)] = std::move(group);
        return p;
    }

    Bitmap frame(std::int64_t index) const override {
        // A still image may stay grey, whereas animation frames are always decoded as RGBA to
        // match the canvas.
        if (!layout_) return decodePng(data_, false);
        return composite(index);
    }

private:
    void keepMetadata(const png::ChunkView& chunk) {
        if (!chunk.crcMatches) return;  // a damaged ancillary chunk is ignored, as readers must
        static constexpr png::ChunkType iTXt = png::chunkType("iTXt");
        // The first XMP packet is the file's; the output writes it once, so a second one is not kept.
        if (chunk.type == iTXt)
            if (auto packet = xmpText(chunk.data)) {
                // The return below applies to later packets too, so they do not end up among the
                // text chunks.
                if (xmp_.empty()) xmp_.assign(packet->begin(), packet->end());
                return;
            }
        // An iTXt chunk gets this far only if xmpText did not accept it.
        static constexpr png::ChunkType text[] = {png::chunkType("tEXt"), png::chunkType("zTXt"), iTXt,
                                                  png::chunkType("tIME")};
        static constexpr png::ChunkType colour[] = {png::chunkType("gAMA"), png::chunkType("cHRM")};
        if (std::find(std::begin(text), std::end(text), chunk.type) != std::end(text))
            textChunks_.push_back(typedChunk(chunk));
        else if (std::find(std::begin(colour), std::end(colour), chunk.type) != std::end(colour))
            colorChunks_.push_back(typedChunk(chunk));
    }

    // Turns an animation index into a position in layout_->frames. When the default image is not
    // part of the animation it occupies entry 0, so animation frame 0 is entry 1.
    std::size_t frameSlot(std::int64_t index) const {
        return static_cast<std::size_t>(index) + (layout_->defaultImageIsFirstFrame() ? 0 : 1);
    }

    // Renders frames 0…index onto one canvas, honouring each frame's blend and dispose operations.
    Bitmap composite(std::int64_t index) const {
        // Checked before the canvas is allocated. Nothing is kept between calls, so asking for
        // index 9 decodes ten frames.
        checkImageSize(facts_.width, facts_.height);
        const bool sixteen = facts_.bitDepth == 16;
        const PixelLayout layout = sixteen ? PixelLayout::rgba16Premultiplied : PixelLayout::rgba8Premultiplied;
        std::optional<ColorSpace> space;
        if (facts_.icc) space = ColorSpace::fromICC(*facts_.icc);
        // The canvas is RGBA even for grey files, so a profile of another model cannot describe
        // it.
        if (!space || space->model() != ColorSpace::Model::rgb) space = ColorSpace::sRGB();
        Bitmap canvas(facts_.width, facts_.height, layout, *space);
        const std::size_t bpp = canvas.bytesPerPixel();
        for (std::int64_t i = 0; i <= index; ++i) {
            const png::FrameLayout& frame = layout_->frames[frameSlot(i)];
            Bitmap pixels = decodePngFrame(frameSlot(i));
            // Blending and copying below assume that frame and canvas have the same bytes per
            // pixel.
            if (pixels.layout() != layout) throw CodecError::invalidInput();
            const png::FrameControl control = frame.control.value_or(png::FrameControl{});
            const std::size_t x0 = control.xOffset, y0 = control.yOffset;
            const auto w = static_cast<std::size_t>(pixels.width());
            // The copies below use raw row pointers, so the frame must lie wholly inside the
            // canvas. On a canvas 100 wide, an offset of 60 with a width of 50 reaches 110 and
            // throws.
            if (x0 + w > static_cast<std::size_t>(canvas.width()) || y0 + static_cast<std::size_t>(pixels.height()) > static_cast<std::size_t>(canvas.height()))
                throw CodecError::invalidInput();
            const bool last = i == index;
            std::optional<ByteString> saved;
            // The area must be saved before the frame is drawn over it. The requested frame is
            // never disposed of, and the first has nothing before it to restore, so neither needs
            // a copy.
            if (!last && control.disposeOp == png::DisposeOp::previous && i > 0) saved = region(canvas, x0, y0, w, pixels.height());
            for (std::int64_t y = 0; y < pixels.height(); ++y) {
                std::uint8_t* d = canvas.row(static_cast<std::int64_t>(y0) + y) + x0 * bpp;
                const std::uint8_t* s = pixels.row(y);
                // Source replaces the area, alpha included, so transparent pixels erase what was
                // there; the other operation lets the canvas show through.
                if (control.blendOp == png::BlendOp::source) std::memcpy(d, s, w * bpp);
                else blendOver(d, s, w, sixteen);
            }
            // Disposal prepares the canvas for the following frame. Applying it to the requested
            // one would remove what the caller asked to see.
            if (last) break;
            // For the first frame, going back to the previous state means clearing its area, as
            // the PNG specification requires.
            const bool clear = control.disposeOp == png::DisposeOp::background ||
                               (control.disposeOp == png::DisposeOp::previous && i == 0);
            // Only this frame's rectangle is cleared, to transparent black; the rest of the canvas
            // keeps earlier frames.
            if (clear) {
                for (std::int64_t y = 0; y < pixels.height(); ++y)
                    std::memset(canvas.row(static_cast<std::int64_t>(y0) + y) + x0 * bpp, 0, w * bpp);
            } else if (saved) {
                for (std::int64_t y = 0; y < pixels.height(); ++y)
                    std::memcpy(canvas.row(static_cast<std::int64_t>(y0) + y) + x0 * bpp, saved->data() + static_cast<std::size_t>(y) * w * bpp, w * bpp);
            }
        }
        return canvas;
    }

    // Wraps one frame's data as a complete PNG so the still decoder can read it. Forcing RGBA
    // keeps grey frames in the canvas layout.
    Bitmap decodePngFrame(std::size_t slot) const {
        const png::Bytes file = png::standaloneFramePNG(*layout_, slot);
        return decodePng(file, true);
    }

    // Rows are packed without padding, w × bpp bytes each, and the restore step in composite reads
    // them back with the same stride.
    static ByteString region(const Bitmap& canvas, std::size_t x0, std::size_t y0, std::size_t w, std::int64_t h) {
        const std::size_t bpp = canvas.bytesPerPixel();
        ByteString out(w * bpp * static_cast<std::size_t>(h));
        for (std::int64_t y = 0; y < h; ++y)
            std::memcpy(out.data() + static_cast<std::size_t>(y) * w * bpp, canvas.row(static_cast<std::int64_t>(y0) + y) + x0 * bpp, w * bpp);
        return out;
    }

    // Both sides must be premultiplied: each result is s + d × (1 − alpha), rounded. No colour
    // then exceeds its alpha, so the sum fits the sample type.
    static void blendOver(std::uint8_t* d, const std::uint8_t* s, std::size_t w, bool sixteen) {
        if (sixteen) {
            auto* d16 = reinterpret_cast<std::uint16_t*>(d);
            const auto* s16 = reinterpret_cast<const std::uint16_t*>(s);
            for (std::size_t x = 0; x < w * 4; x += 4) {
                const std::uint32_t keep = 65535u - s16[x + 3];
                // The largest product, 65535 × 65535 plus the rounding term, is 4294868992 and
                // still fits 32 unsigned bits.
                for (int c = 0; c < 4; ++c) d16[x + c] = static_cast<std::uint16_t>(s16[x + c] + (d16[x + c] * keep + 32767u) / 65535u);
            }
            return;
        }
        for (std::size_t x = 0; x < w * 4; x += 4) {
            const std::uint32_t keep = 255u - s[x + 3];
            // With s = 100, source alpha 128 and d = 200, keep is 127 and the result is 100 +
            // (25400 + 127) / 255 = 200. The alpha channel goes through the same formula.
            for (int c = 0; c < 4; ++c) d[x + c] = static_cast<std::uint8_t>(s[x + c] + (d[x + c] * keep + 127u) / 255u);
        }
    }

    ByteString data_;
    PngStill facts_;
    ByteString xmp_;
    // Chunks are kept in file order, each in the form typedChunk gives it.
    PropertyList textChunks_;
    PropertyList colorChunks_;
    // True only once the chunk walk has reached IEND.
    bool complete_ = false;
    std::optional<png::FileLayout> layout_;
};

}  // namespace

// Null means libpng refused the header; a broken animation or a missing end still yields a reader.
std::unique_ptr<SourceReader> openPNG(std::span<const std::uint8_t> data) {
    auto reader = std::make_unique<PngReader>(data);
    if (!reader->open()) return nullptr;
    return reader;
}

}  // namespace mirelo::imaging
