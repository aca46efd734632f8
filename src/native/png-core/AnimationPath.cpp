// The APNG path: decode every frame, posterise, crop unchanged regions, and write a palette or RGBA APNG.
#include "AnimationPath.h"

#include <unordered_map>
#include <unordered_set>

#include "Deflate.h"
#include "mirelo/core/Format.h"
#include "LevelTable.h"
#include "Lossless.h"
#include "Metadata.h"
#include "PngDecode.h"
#include "PngWrite.h"
#include "Posterize.h"

namespace mirelo::pngcore {
namespace {

// Rebuilds an animation from decoded pixels and returns it only where it beats the lossless pass.
// optimiseAnimation makes the lossless file first, as the answer when the re-encode declines, then
// hands the parsed layout to reencode. There the frames are decoded to RGBA, rounded to fewer
// colours at low levels, cropped, and written with one shared palette or as RGBA. The order
// matters: rounding before cropping lets nearly equal pixels compare equal, and cropping before
// the palette is built keeps colours that are cut away out of its 256 entries.
constexpr int animationZlibLevel = 6;

// A frame without a control chunk is a still default image that is not part of the animation. When
// the image is cropped, the size in the control has to change with it.
struct AnimationFrame {
    std::optional<png::FrameControl> control;
    RgbaImage image;
};

// Red lands in the low byte, so {1, 2, 3, 4} becomes 0x04030201. Alpha is part of the key, so two
// fully transparent pixels with different RGB count as two colours.
inline std::uint32_t rgbaKey(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Stops at the 257th distinct colour, so the set never grows past that.
bool moreThan256Colours(const std::vector<AnimationFrame>& frames) {
    std::unordered_set<std::uint32_t> seen;
    for (const auto& frame : frames)
        for (std::size_t i = 0; i < frame.image.pixels.size(); i += 4)
            if (seen.insert(rgbaKey(frame.image.pixels.data() + i)).second && seen.size() > 256) return true;
    return false;
}

// Cuts a frame to the box around its changed pixels. This works only between frames that cover the
// canvas, overwrite it and are left in place: then the previous uncut image is exactly what the
// canvas shows, and pixels outside the box may be left out.
void cropUnchangedRegions(std::vector<AnimationFrame>& frames, std::uint32_t canvasWidth, std::uint32_t canvasHeight) {
    std::optional<RgbaImage> remembered;
    for (auto& frame : frames) {
        const auto& c = frame.control;
        const bool eligible = c && c->width == canvasWidth && c->height == canvasHeight && c->xOffset == 0 &&
                              c->yOffset == 0 && c->disposeOp == png::DisposeOp::none &&
                              c->blendOp == png::BlendOp::source;
        if (!eligible) {
            // After such a frame the canvas is no longer known from one image, so the next
            // eligible frame stays whole and starts the comparison afresh.
            remembered.reset();
            continue;
        }
        if (!remembered) {
            remembered = frame.image;
            continue;
        }
        const std::uint32_t w = canvasWidth, h = canvasHeight;
        // The minima start past the edge and the maxima at 0, so minX stays above maxX when no
        // pixel differs.
        std::uint32_t minX = w, minY = h, maxX = 0, maxY = 0;
        const std::uint32_t* now = reinterpret_cast<const std::uint32_t*>(frame.image.pixels.data());
        const std::uint32_t* before = reinterpret_cast<const std::uint32_t*>(remembered->pixels.data());
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                if (now[std::size_t(y) * w + x] == before[std::size_t(y) * w + x]) continue;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
        RgbaImage uncut = std::move(frame.image);
        if (minX > maxX) minX = maxX = minY = maxY = 0;  // nothing differs: keep one pixel at 0, 0
        // Both bounds are inclusive: changes in columns 3 to 7 give a width of 5.
        const std::uint32_t cw = maxX - minX + 1, ch = maxY - minY + 1;
        frame.image.width = cw;
        frame.image.height = ch;
        frame.image.pixels.resize(std::size_t(cw) * ch * 4);
        for (std::uint32_t y = 0; y < ch; ++y) {
            const auto* src = uncut.pixels.data() + (std::size_t(minY + y) * w + minX) * 4;
            std::copy(src, src + std::size_t(cw) * 4, frame.image.pixels.data() + std::size_t(y) * cw * 4);
        }
        frame.control->width = cw;
        frame.control->height = ch;
        frame.control->xOffset = minX;
        frame.control->yOffset = minY;
        // The full image is remembered, not the cropped one, because the next frame is compared
        // over the whole canvas.
        remembered = std::move(uncut);
    }
}

// Requires layout.animation to be set. Returns nothing when the frames need too much memory, one
// fails to decode or does not fit the canvas, or the frame count is zero.
std::optional<png::Bytes> reencode(png::ByteView data, const png::FileLayout& layout, int level) {
    std::vector<AnimationFrame> frames;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < layout.frames.size(); ++i) {
        const auto& f = layout.frames[i];
        const std::uint64_t w = f.control ? f.control->width : layout.header.width;
        const std::uint64_t h = f.control ? f.control->height : layout.header.height;
        // All frames are held at once, so the limit applies to their sum, and it is checked before
        // the next frame is decoded.
        total += w * h * 4;
        if (total > decodeMemoryLimit) return std::nullopt;
        auto image = decodeFrameRgba(layout, i);
        if (!image) return std::nullopt;
        frames.push_back({f.control, std::move(*image)});
    }

    // An animation of at most 256 colours fits a palette as it is, so rounding is kept for those
    // that exceed it.
    if (level <= 4 && moreThan256Colours(frames)) {
        const int step = lossyLevel(level).animationPosterizeStep;
        for (auto& frame : frames) {
            auto& px = frame.image.pixels;
            for (std::size_t i = 0; i < px.size(); i += 4) {
                // Fully transparent pixels keep their bytes, and alpha is not rounded for the
                // others.
                if (px[i + 3] == 0) continue;
                for (int ch = 0; ch < 3; ++ch) px[i + ch] = posterize(px[i + ch], step);
            }
        }
    }
    const std::uint32_t canvasW = layout.header.width, canvasH = layout.header.height;
    cropUnchangedRegions(frames, canvasW, canvasH);

    // Palette over the cut frames, in first-appearance order.
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    std::vector<RgbaColour> palette;
    bool paletteFits = true;
    for (const auto& frame : frames) {
        const auto& px = frame.image.pixels;
        for (std::size_t i = 0; i < px.size() && paletteFits; i += 4) {
            // The index is the palette size before insertion. A 257th colour would wrap to 0 here,
            // but it also clears paletteFits, and the map is then not used for writing.
            auto [it, inserted] = seen.emplace(rgbaKey(px.data() + i), std::uint8_t(palette.size()));
            if (inserted) {
                if (palette.size() == 256) paletteFits = false;
                else palette.push_back({px[i], px[i + 1], px[i + 2], px[i + 3]});
            }
        }
    }

    png::ImageHeader header;
    header.width = canvasW;
    header.height = canvasH;
    header.bitDepth = 8;
    header.colorType = paletteFits ? 3 : 6;
    const png::AnimationControl control = *layout.animation;
    if (control.frameCount == 0) return std::nullopt;

    png::Bytes out;
    png::appendSignature(out);
    png::appendChunk(out, png::types::IHDR, png::serialize(header));
    png::appendChunk(out, png::types::acTL, png::serialize(control));
    if (paletteFits) {
        png::Bytes plte, trns;
        paletteChunkData(palette, plte, trns);
        png::appendChunk(out, png::types::PLTE, plte);
        if (!trns.empty()) png::appendChunk(out, png::types::tRNS, trns);
    }
    png::AnimationWriter writer(out);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& frame = frames[i];
        if (frame.control) {
            if (!frame.control->fits(canvasW, canvasH)) return std::nullopt;
            writer.frameControl(*frame.control);
        }
        RawImage rows;
        rows.header = header;
        // Each frame is filtered at its own cropped size, while the file header keeps the canvas
        // size.
        rows.header.width = frame.image.width;
        rows.header.height = frame.image.height;
        if (paletteFits) {
            rows.rowBytes = frame.image.width;
            rows.rows.resize(std::size_t(frame.image.width) * frame.image.height);
            // Every colour of the cropped frames was entered above when the palette fits, so at()
            // finds each one.
            for (std::size_t p = 0; p < rows.rows.size(); ++p) rows.rows[p] = seen.at(rgbaKey(frame.image.pixels.data() + p * 4));
        } else {
            rows.rowBytes = std::size_t(frame.image.width) * 4;
            rows.rows = frame.image.pixels;
        }
        // The flag is true for the first image alone; APNG stores that one in IDAT and later ones
        // in fdAT.
        writer.imageData(compressRows(rows, FilterStrategy::minSum, animationZlibLevel), i == 0);
    }
    png::appendChunk(out, png::types::IEND, {});
    return withMetadata(out, data);
}

}  // namespace

png::Bytes optimiseAnimation(png::ByteView data, int level) {
    png::Bytes fallback = lossless(data);
    // Byte 24 is the bit depth in IHDR, after 8 signature, 8 chunk header and 8 size bytes. The
    // re-encode writes 8 bits per channel, so 16-bit input would lose precision.
    if (data.size() > 24 && data[24] == 16) return fallback;
    try {
        const png::FileLayout layout = png::parseFileLayout(data);
        if (!layout.animation) return fallback;
        auto result = reencode(data, layout, level);
        // A tie keeps the lossless file.
        if (result && result->size() < fallback.size()) return std::move(*result);
    } catch (const std::exception&) {
        // Any failure of the re-encode leaves the lossless file.
    }
    return fallback;
}

}  // namespace mirelo::pngcore
