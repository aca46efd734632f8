// Drawing SVG into bitmaps: at its own size for a queued file's facts, and at an output's size.
#include "mirelo/codecs/SVGCodec.h"

#include "mirelo/core/ResizeGeometry.h"

#include "EmbeddedRaster.h"
#include "OwnSize.h"
#include "RenderTree.h"
#include "Sanitizer.h"

#include <cmath>
#include <cstring>

namespace mirelo {
namespace {

using svg::rasterLimits;

// Reads the matte as a hexadecimal number (optional "0x", leading blanks); anything else is white.
std::uint32_t matteColor(std::string_view hex) {
    std::size_t pos = 0;
    while (pos < hex.size() && (hex[pos] == ' ' || hex[pos] == '\t' || hex[pos] == '\n' || hex[pos] == '\r')) ++pos;
    // A prefix with no digits after it leaves the count at 0 and gives white.
    if (hex.substr(pos).starts_with("0x") || hex.substr(pos).starts_with("0X")) pos += 2;
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; pos < hex.size(); ++pos, ++digits) {
        const char c = hex[pos];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        // Digits before the first other character still count: "12zz" is 0x000012, while "#ff0000"
        // stops at once and gives white.
        if (digit < 0) break;
        // Clamping stops long input from wrapping around: "123456789" ends as 0xFFFFFFFF and so as
        // white. Eight digits fit, and the mask below drops the top two, so "80FF0000" is red.
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), 0xFFFFFFFFu);
    }
    return digits == 0 ? 0xFFFFFFu : static_cast<std::uint32_t>(value) & 0xFFFFFFu;
}

// A transparent canvas, or one filled with the matte; checked against every limit before allocating.
ByteString blankCanvas(std::int64_t width, std::int64_t height, std::optional<std::uint32_t> matte) {
    // The limits come first so that the byte count below is computed from bounded sides.
    if (!rasterLimits.allows(width, height)) throw CodecError::invalidSize();
    // Zero in all four bytes is transparent black, which is a valid premultiplied pixel.
    ByteString pixels(static_cast<std::size_t>(width * height) * 4, 0u);
    if (matte) svg::fillOpaque(pixels, *matte);
    return pixels;
}

// Consumes the buffer: its words are reordered in place and then moved into the bitmap, so the
// caller must not use pixels afterwards.
Bitmap bitmapFrom(ByteString& pixels, std::int64_t width, std::int64_t height) {
    svg::swizzleToRGBA(pixels);
    return Bitmap(width, height, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB(),
                  static_cast<std::size_t>(width) * 4, std::move(pixels));
}

// The sanitised drawing at the document's own size; left transparent when the sanitiser refuses the
// document or the renderer cannot draw it, whose raster outputs then fail with the precise reason.
void drawOwnSize(std::span<const std::uint8_t> data, ByteString& pixels, svg::PixelExtent extent) {
    try {
        // Starts again from the raw bytes, because the document that decode parsed and measured
        // has not been through the sanitiser.
        const auto tree = svg::RenderTree::parse(svg::rasterDocument(data).serialized());
        const auto size = tree.intrinsicSize();
        // The extent is rounded up, so the scale stretches the drawing slightly to reach the last
        // pixel: a side of 10.4 on 11 pixels is scaled by about 1.058.
        tree.render(
            pixels.data(), extent.width, extent.height, size,
            {static_cast<double>(extent.width) / size.width, static_cast<double>(extent.height) / size.height, 0, 0});
    } catch (const CodecError&) {
        // A failed render may have painted some tiles already, so the canvas is cleared to avoid
        // showing half a drawing.
        std::fill(pixels.begin(), pixels.end(), 0u);
    } catch (const XMLError&) {
        std::fill(pixels.begin(), pixels.end(), 0u);
    }
}

}  // namespace

// Errors from parsing and measuring reach the caller, whereas drawing errors end in a transparent
// bitmap. The source bytes are kept in the result beside the pixels.
DecodedImage SVGCodec::decode(std::span<const std::uint8_t> data) {
    const XMLDocument parsed = document(data);
    const svg::PixelExtent extent = svg::ownPixelSize(parsed);
    auto pixels = blankCanvas(extent.width, extent.height, std::nullopt);
    drawOwnSize(data, pixels, extent);
    return DecodedImage{
        bitmapFrom(pixels, extent.width, extent.height), {}, ImageFormat::svg, 1, ByteString(data.begin(), data.end())};
}

SVGRaster SVGCodec::rasterize(std::span<const std::uint8_t> data, const ResizeSpec& resize, ResizeFit fit,
                              bool allowUpscale, const std::optional<std::string>& matteHex) {
    // Unlike decode, nothing is swallowed here: a refusal by the sanitiser or the renderer reaches
    // the caller.
    const auto sanitized = svg::rasterDocument(data).serialized();
    const auto tree = svg::RenderTree::parse(sanitized);
    const svg::IntrinsicSize size = tree.intrinsicSize();
    // Compared as doubles before the casts below, since converting a double beyond the 64-bit
    // range is undefined. wholePixels caps its value for the same reason.
    if (size.width > rasterLimits.maxSide || size.height > rasterLimits.maxSide) {
        throw CodecError::tooLarge(svg::wholePixels(size.width), svg::wholePixels(size.height));
    }

    // Geometry works on whole pixels, but the scale below divides by the unrounded size, so the
    // drawing fills its rectangle exactly.
    const ResizeGeometry target = geometry(resize, static_cast<std::int64_t>(std::ceil(size.width)),
                                           static_cast<std::int64_t>(std::ceil(size.height)), fit, allowUpscale);
    std::optional<std::uint32_t> matte;
    if (matteHex) matte = matteColor(*matteHex);
    auto pixels = blankCanvas(target.width, target.height, matte);
    const DrawRect& rect = target.drawRect;
    // A 200 × 100 document with a rectangle of 100 × 50 at (0, 25) is drawn at scale 0.5 and moved
    // down by 25. Canvas outside the rectangle keeps the matte or stays transparent.
    tree.render(pixels.data(), target.width, target.height, size,
                {rect.width / size.width, rect.height / size.height, rect.x, rect.y});
    // Runs at once, so the bitmap is initialised directly from the call while its errors are still
    // reported as an encoding failure.
    Bitmap bitmap = [&] {
        try {
            return bitmapFrom(pixels, target.width, target.height);
        } catch (const CodecError&) {
            throw CodecError::encodingFailed("SVG bitmap");
        }
    }();
    // The result is labelled PNG and carries no source bytes, since its pixels no longer stand for
    // the SVG file itself.
    return {DecodedImage{std::move(bitmap), {}, ImageFormat::png, 1, std::nullopt}, target.kept};
}

}  // namespace mirelo
