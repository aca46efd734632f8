// Once-per-process renderer settings; the first call warms fontconfig's view of the system fonts.
#include "RasterOptions.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>
#include <string_view>

namespace mirelo::svg {
namespace {

struct HandleUnref {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoFree {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// Drawing one line of text makes pango read fontconfig's configuration and font list, the slow part
// that every later render of text reuses. A failure here only means text is drawn without a warm cache.
void loadSystemFonts(const RasterOptions& options) {
    constexpr std::string_view probe =
        "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><text y='6'>a</text></svg>";
    GError* rawError = nullptr;
    std::unique_ptr<RsvgHandle, HandleUnref> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(probe.data()), probe.size(), &rawError));
    std::unique_ptr<GError, ErrorFree> parseError(rawError);
    if (!handle) return;
    rsvg_handle_set_dpi(handle.get(), options.dpi);
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    std::unique_ptr<cairo_t, CairoFree> cairo(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, 8, 8};
    rawError = nullptr;
    rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, &rawError);
    std::unique_ptr<GError, ErrorFree> renderError(rawError);
}

}  // namespace

const RasterOptions& rasterOptions() {
    static const RasterOptions options = [] {
        RasterOptions made;
        loadSystemFonts(made);
        return made;
    }();
    return options;
}

}  // namespace mirelo::svg
