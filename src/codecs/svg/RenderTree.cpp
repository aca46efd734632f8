// librsvg parsing, measuring and drawing into caller-owned cairo pixels.
#include "RenderTree.h"

#include "RasterOptions.h"
#include "mirelo/core/Format.h"

#include <cairo.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace mirelo::svg {
namespace {

// Parses SVG bytes into a librsvg handle, measures the drawing and paints it with cairo straight
// into memory the caller owns. A RenderTree owns its handle from parse onwards, and the size from
// intrinsicSize serves as the viewport for render. Pixels stay premultiplied native-endian ARGB
// words while drawing, so fillOpaque belongs before render and swizzleToRGBA after it. The small
// deleter structs release GLib and cairo objects on the way out, exceptions included.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct CairoSurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoFree {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// A missing error or a code of 0 is reported as 1, so the message carries a non-zero code in
// either case.
[[noreturn]] void renderingFailed(const GError* error) {
    const int code = error != nullptr && error->code != 0 ? error->code : 1;
    throw CodecError::encodingFailed("SVG rendering (" + std::to_string(code) + ")");
}

// cairo refuses image surfaces wider or taller than this, so larger canvases are drawn in tiles.
constexpr std::int64_t maxSurfaceSide = 32767;

}  // namespace

// Defined here because the header only forward-declares the handle type and does not include GLib.
void RenderTree::Release::operator()(_RsvgHandle* handle) const {
    g_object_unref(handle);
}

RenderTree RenderTree::parse(std::span<const std::uint8_t> svg) {
    const RasterOptions& options = rasterOptions();
    // The stream borrows the bytes without copying them. That is enough because the synchronous
    // read below finishes before parse returns.
    std::unique_ptr<GInputStream, GObjectUnref> stream(
        g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr));
    GError* rawError = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &rawError);
    std::unique_ptr<GError, GErrorFree> error(rawError);
    if (handle == nullptr || error) {
        if (handle != nullptr) g_object_unref(handle);
        renderingFailed(error.get());
    }
    // From here the tree owns the handle, and the raw pointer is only borrowed for the next call.
    // The resolution must be set before measuring, since lengths such as "1in" turn into pixels
    // through it: 96 at the default.
    RenderTree tree(handle);
    rsvg_handle_set_dpi(handle, options.dpi);
    return tree;
}

IntrinsicSize RenderTree::intrinsicSize() const {
    IntrinsicSize size;
    // This fails for relative sizes such as width="100%". With viewBox="0 0 300 150" the result is
    // then 300 × 150; without a view box there is nothing to measure.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle_.get(), &size.width, &size.height)) {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength width{}, height{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle_.get(), &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                             &viewBox);
        if (!hasViewBox) throw CodecError::invalidSize();
        size = {viewBox.width, viewBox.height};
    }
    // The finite test is needed beside the comparisons, because NaN <= 0 is false and would pass.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width <= 0 || size.height <= 0) {
        throw CodecError::invalidSize();
    }
    return size;
}

void RenderTree::render(std::uint8_t* pixels, std::int64_t width, std::int64_t height, IntrinsicSize size,
                        RenderTransform transform) const {
    // The viewport keeps the document's own size, so its layout does not depend on the output;
    // scaling happens only in the matrix below.
    const RsvgRectangle viewport{0, 0, size.width, size.height};
    // A canvas 40000 pixels wide is drawn as columns of 32767 and 7233. The whole document is
    // rendered again for each tile, with cairo clipping it to that tile.
    for (std::int64_t top = 0; top < height; top += maxSurfaceSide) {
        for (std::int64_t left = 0; left < width; left += maxSurfaceSide) {
            const int tileWidth = static_cast<int>(std::min(maxSurfaceSide, width - left));
            const int tileHeight = static_cast<int>(std::min(maxSurfaceSide, height - top));
            // The tile starts inside the full canvas and uses the full row length as its stride,
            // so it is drawn in place and needs no copying afterwards.
            unsigned char* origin = pixels + (top * width + left) * 4;
            std::unique_ptr<cairo_surface_t, CairoSurfaceFree> surface(cairo_image_surface_create_for_data(
                origin, CAIRO_FORMAT_ARGB32, tileWidth, tileHeight, static_cast<int>(width * 4)));
            if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
                throw CodecError::encodingFailed("SVG bitmap");
            }
            std::unique_ptr<cairo_t, CairoFree> cairo(cairo_create(surface.get()));
            cairo_matrix_t matrix;
            // Subtracting the tile's corner makes neighbouring tiles join up: canvas x = 32777
            // lands at x = 10 in the tile that starts at 32767.
            cairo_matrix_init(&matrix, transform.scaleX, 0, 0, transform.scaleY,
                              transform.offsetX - static_cast<double>(left),
                              transform.offsetY - static_cast<double>(top));
            cairo_set_matrix(cairo.get(), &matrix);
            GError* rawError = nullptr;
            const gboolean drawn = rsvg_handle_render_document(handle_.get(), cairo.get(), &viewport, &rawError);
            std::unique_ptr<GError, GErrorFree> error(rawError);
            // Tiles finished before a failure stay in the caller's pixels, and so may parts of
            // this one.
            if (!drawn) renderingFailed(error.get());
            // cairo may hold back drawing, so it must be flushed before the memory is read
            // directly.
            cairo_surface_flush(surface.get());
        }
    }
}

void fillOpaque(std::span<std::uint8_t> pixels, std::uint32_t rgb) {
    // With full alpha the premultiplied and plain colours are equal, so rgb needs no scaling. Bits
    // above the low 24 are dropped.
    const std::uint32_t word = 0xFF000000u | (rgb & 0xFFFFFFu);
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) std::memcpy(pixels.data() + i, &word, 4);
}

void swizzleToRGBA(std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        std::uint32_t v;
        std::memcpy(&v, pixels.data() + i, 4);
        // On little-endian machines 0xFF112233 becomes 0xFF332211, stored as 11 22 33 FF. A second
        // call would swap red and blue back, so this must run once per buffer.
        if constexpr (std::endian::native == std::endian::little) {
            // Memory B, G, R, A becomes R, G, B, A: swap the red and blue bytes of each word.
            v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        } else {
            // Memory A, R, G, B becomes R, G, B, A.
            v = std::rotl(v, 8);
        }
        std::memcpy(pixels.data() + i, &v, 4);
    }
}

}  // namespace mirelo::svg
