// The flat WebP entry point: argument checks, one libwebp encode into a memory writer, nothing thrown past it.
#include <webp/encode.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "WebpSettings.h"
#include "mirl_webp.h"

namespace mirelo::native::webp {
namespace {

// Encodes an RGBA buffer to WebP for C callers. The entry point clears the outputs, looks up the
// level and checks the arguments before encode() runs libwebp with a memory writer. Guards free
// the picture and the writer on every exit, and on success the writer's block passes to the
// caller, who returns it through mirl_webp_free().
struct PictureDeleter {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct WriterDeleter {
    void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};

bool validArguments(const uint8_t* rgba, int32_t width, int32_t height, size_t stride) {
    if (height < 1 || rgba == nullptr) return false;
    if (width < 1 || width > MIRL_WEBP_MAX_WIDTH) return false;
    // libwebp takes the stride as an int.
    if (stride < size_t(width) * 4 || stride > size_t(std::numeric_limits<int>::max())) return false;
    // libwebp refuses larger sides at encode time; refusing them here spares the import a huge allocation.
    return width <= WEBP_MAX_DIMENSION && height <= WEBP_MAX_DIMENSION;
}

int32_t encode(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, const LevelSettings& level,
               uint8_t** out, size_t* outSize) {
    WebPConfig config;
    if (!makeConfig(level, config)) return MIRL_WEBP_ENCODING_FAILED;

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return MIRL_WEBP_ENCODING_FAILED;
    // The import then keeps ARGB pixels, and WebPEncode() converts them to YUV itself, where the
    // sharp conversion set in makeConfig() applies.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // Set up before the import and the encode, so that a failed encode releases the bytes written
    // so far.
    const std::unique_ptr<WebPMemoryWriter, WriterDeleter> writerGuard(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const std::unique_ptr<WebPPicture, PictureDeleter> pictureGuard(&picture);

    if (!WebPPictureImportRGBA(&picture, rgba, static_cast<int>(stride))) return MIRL_WEBP_ENCODING_FAILED;
    if (!WebPEncode(&config, &picture) || writer.size == 0) return MIRL_WEBP_ENCODING_FAILED;

    *out = writer.mem;
    *outSize = writer.size;
    // Detached: the caller now owns the block.
    writer.mem = nullptr;
    // With the pointer cleared, the guard's WebPMemoryWriterClear() has nothing to free when
    // encode() returns.
    writer.size = 0;
    writer.max_size = 0;
    return MIRL_WEBP_OK;
}

}  // namespace
}  // namespace mirelo::native::webp

extern "C" int32_t mirl_webp_encode_rgba(const uint8_t* rgba, int32_t width, int32_t height, size_t stride,
                                         int32_t level, uint8_t** out, size_t* out_size) {
    using namespace mirelo::native::webp;
    // Checked first because every later failure relies on both outputs being writable.
    if (out == nullptr || out_size == nullptr) return MIRL_WEBP_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    const auto settings = settingsForLevel(level);
    if (!settings || !validArguments(rgba, width, height, stride)) return MIRL_WEBP_INVALID_ARGUMENT;
    try {
        return encode(rgba, width, height, stride, *settings, out, out_size);
    } catch (...) {
        // *out is still null unless encode() had already handed over a block. Exceptions must not
        // leave a function called from C.
        WebPFree(*out);
        *out = nullptr;
        *out_size = 0;
        return MIRL_WEBP_ENCODING_FAILED;
    }
}

extern "C" void mirl_webp_free(uint8_t* buffer) { WebPFree(buffer); }
