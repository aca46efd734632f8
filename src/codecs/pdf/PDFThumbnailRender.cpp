// poppler page rendering to straight RGBA8.
#include "PDFThumbnailRender.h"

#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "mirelo/imaging/Unpremultiply.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace mirelo::pdf {
namespace {

// poppler's ARGB32 is one native 32-bit word per pixel, alpha premultiplied.
void copyAsStraightRGBA(const poppler::image& image, Bytes& rgba) {
    // The caller must have sized rgba to width × height × 4 bytes, since the loop writes through a
    // bare pointer and checks no bounds.
    const int width = image.width();
    const int height = image.height();
    const char* data = image.const_data();
    const int stride = image.bytes_per_row();
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride and not by width × 4, because an image row may end in
        // padding. The output has no padding, so its pointer simply runs on from row to row.
        const auto* row = reinterpret_cast<const std::uint8_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x, out += 4) {
            std::uint32_t pixel;
            // Copying into a word avoids an unaligned read, and the shifts below then give the
            // same channels on either byte order.
            std::memcpy(&pixel, row + x * 4, 4);
            const std::uint32_t alpha = pixel >> 24;
            std::uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            // Alpha 0 would divide by zero and alpha 255 is already straight, so both keep their
            // stored samples. In between, the sample is scaled up: red 64 at alpha 128 becomes
            // about 64 × 255 / 128, near 128.
            if (alpha != 0 && alpha != 255) {
                red = straightSample8(red, alpha);
                green = straightSample8(green, alpha);
                blue = straightSample8(blue, alpha);
            }
            out[0] = static_cast<std::uint8_t>(red);
            out[1] = static_cast<std::uint8_t>(green);
            out[2] = static_cast<std::uint8_t>(blue);
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
}

}  // namespace

std::optional<PDFThumbnail> renderThumbnail(const poppler::document& document, double displayedWidth,
                                            double displayedHeight) {
    if (!poppler::page_renderer::can_render()) return std::nullopt;
    std::unique_ptr<poppler::page> page(document.create_page(0));
    if (!page) return std::nullopt;
    // At 72 dpi one point is one pixel, so this scales the longer side to 96 pixels. A page of 595
    // × 842 points gives 72 × 96 / 842, about 8.2 dpi, and an image of about 68 × 96.
    const double resolution = 72.0 * thumbnailBox / std::max(displayedWidth, displayedHeight);
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(page.get(), resolution, resolution);
    // The copy reads four bytes per pixel, so another format has to be refused here. The limit of
    // 384 pixels a side leaves room for rounding, yet stops a page whose rendered size is far from
    // the displayed size passed in.
    if (!image.is_valid() || image.format() != poppler::image::format_argb32 || image.width() < 1 ||
        image.height() < 1 || image.width() > 4 * thumbnailBox || image.height() > 4 * thumbnailBox)
        return std::nullopt;

    PDFThumbnail thumbnail;
    thumbnail.width = image.width();
    thumbnail.height = image.height();
    thumbnail.rgba.resize(static_cast<std::size_t>(thumbnail.width * thumbnail.height * 4));
    copyAsStraightRGBA(image, thumbnail.rgba);
    return thumbnail;
}

}  // namespace mirelo::pdf
