// Owners of libheif's context, image handles, images and decoding options, shared by the HEIF reader
// and reduced-size decoding.
#pragma once

#include <memory>

#include <libheif/heif.h>

namespace mirelo::imaging::heif {

struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;
using DecodingOptions = std::unique_ptr<heif_decoding_options, OptionsDeleter>;

}  // namespace mirelo::imaging::heif
