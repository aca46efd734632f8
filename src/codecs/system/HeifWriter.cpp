// HEIC through libheif: straight 8-bit RGB(A), the space's profile, EXIF and XMP when carried, and the
// orientation as the file's rotation and mirror boxes (the pixels stay as given).
#include "HeifWriter.h"

#include "StraightPixels.h"
#include "WriterProperties.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Xmp.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace mirelo::writers {
namespace {

// Encodes frames to HEIC in memory through libheif. One context and one HEVC encoder serve the
// whole file: each frame is turned into straight pixels, copied into a libheif image, encoded into
// the context and then given its metadata. Only after the last frame is the context written out,
// through a callback that appends to the result buffer. The deleters tie each libheif object to a
// unique_ptr, so an exception at any step still releases what was acquired.
struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct EncoderDeleter {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct OptionsDeleter {
    void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Encoder = std::unique_ptr<heif_encoder, EncoderDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Options = std::unique_ptr<heif_encoding_options, OptionsDeleter>;

CodecError finalizeFailed() { return CodecError::encodingFailed("finalize heic"); }

// Turns libheif's returned status into an exception; the library's own code and message are
// dropped.
void check(heif_error error) {
    if (error.code != heif_error_Ok) throw finalizeFailed();
}

Image heifImage(const StraightPixels& pixels) {
    // libheif takes int dimensions, so larger 64-bit sizes are refused before the casts below.
    if (pixels.width > std::numeric_limits<int>::max() || pixels.height > std::numeric_limits<int>::max())
        throw finalizeFailed();
    const int w = static_cast<int>(pixels.width), h = static_cast<int>(pixels.height);
    heif_image* raw = nullptr;
    check(heif_image_create(w, h, heif_colorspace_RGB,
                            pixels.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw));
    // Ownership is taken before the next check, which may throw.
    Image image(raw);
    check(heif_image_add_plane(raw, heif_channel_interleaved, w, h, 8));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * (pixels.alpha ? 4 : 3);
    // A stride shorter than a row would make the copy below run into the next row and past the end
    // of the plane.
    if (!plane || stride < 0 || static_cast<std::size_t>(stride) < rowBytes) throw finalizeFailed();
    // Source rows are tight but plane rows may be padded, so each is copied alone: at 5 RGB pixels
    // a row is 15 bytes, while the stride could be 16 or more.
    for (int y = 0; y < h; ++y)
        std::memcpy(plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                    pixels.bytes.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    if (auto icc = pixels.space.iccData(); icc && !icc->empty())
        check(heif_image_set_raw_color_profile(raw, "prof", icc->data(), icc->size()));
    return image;
}

// Called by `heif_context_write` with the finished bytes, possibly in several pieces; `userdata`
// is the ByteString passed there.
heif_error appendToBuffer(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<ByteString*>(userdata);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    try {
        out->insert(out->end(), bytes, bytes + size);
    } catch (...) {
        // A C++ exception must not travel through the C library, so a failed allocation is
        // reported as an error code, which `check` turns into an exception again.
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "out of memory"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

void encodeFrame(heif_context* context, heif_encoder* encoder, const SystemFrame& frame) {
    const StraightPixels pixels = straightPixels(frame.image);
    Image image = heifImage(pixels);

    Options options(heif_encoding_options_alloc());
    if (!options) throw finalizeFailed();
    // Opaque images were packed as three channels, so alpha is saved only when the pixels have it.
    options->save_alpha_channel = pixels.alpha ? 1 : 0;
    // The rotation and mirror boxes are how HEIF carries an orientation; readers apply them on decode.
    if (options->version >= 5) options->image_orientation = static_cast<heif_orientation>(orientation(frame.properties));

    heif_image_handle* rawHandle = nullptr;
    // The handle names the encoded image inside the context; the metadata calls below need it, so
    // they must follow the encoding.
    check(heif_context_encode_image(context, image.get(), encoder, options.get(), &rawHandle));
    Handle handle(rawHandle);
    if (carriesEXIF(frame.properties)) {
        const ByteString block = exif::write(frame.properties);
        // The length is passed as an int, so a block too large for one is left out, as is an empty
        // one, and the image is still written.
        if (!block.empty() && block.size() < static_cast<std::size_t>(std::numeric_limits<int>::max()))
            check(heif_context_add_exif_metadata(context, handle.get(), block.data(), static_cast<int>(block.size())));
    }
    // The packet speaks of the pixels as stored, with the orientation the boxes carry.
    const std::string xmp =
        xmp::carriedPacket(frame.properties, {orientation(frame.properties), pixels.width, pixels.height});
    if (!xmp.empty() && xmp.size() < static_cast<std::size_t>(std::numeric_limits<int>::max()))
        check(heif_context_add_XMP_metadata(context, handle.get(), xmp.data(), static_cast<int>(xmp.size())));
}

}  // namespace

bool canWriteHEIC() { return heif_have_encoder_for_format(heif_compression_HEVC) != 0; }

// Frames are encoded in the order given, with the same encoder and quality. Without a quality the
// encoder keeps its default.
ByteString writeHEIC(std::span<const SystemFrame> frames, std::optional<double> lossyQuality) {
    Context context(heif_context_alloc());
    if (!context || frames.empty()) throw CodecError::encodingFailed("destination creation");
    heif_encoder* rawEncoder = nullptr;
    // Failures up to here are reported as "destination creation", apart from the "finalize heic"
    // of later steps.
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok ||
        !rawEncoder)
        throw CodecError::encodingFailed("destination creation");
    Encoder encoder(rawEncoder);
    if (lossyQuality) {
        const double q = std::clamp(*lossyQuality, 0.0, 1.0);
        // libheif's scale is 0 to 100: 0.826 becomes 83, and 1.7 is clamped to 1 and becomes 100.
        check(heif_encoder_set_lossy_quality(encoder.get(), static_cast<int>(std::lround(q * 100))));
    }
    for (const SystemFrame& frame : frames) encodeFrame(context.get(), encoder.get(), frame);

    ByteString out;
    // The 1 is the version of the writer structure, the one that has just this callback.
    heif_writer writer{1, appendToBuffer};
    check(heif_context_write(context.get(), &writer, &out));
    return out;
}

}  // namespace mirelo::writers
