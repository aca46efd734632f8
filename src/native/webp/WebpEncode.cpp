// The flat WebP entry point: argument checks, one libwebp encode into a memory writer, nothing thrown past it.
#include <webp/encode.h>

#include <cstdint>
#include <memory>

#include "WebpSettings.h"
#include "mirl_webp.h"

namespace mirelo::native::webp {
namespace {

struct PictureDeleter {
    void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct WriterDeleter {
    void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};

bool validArguments(const uint8_t* rgba, int32_t width, int32_t height, int32_t stride) {
    if (height < 1 || rgba == nullptr) return false;
    if (width < 1 || width > MIRL_WEBP_MAX_WIDTH) return false;
    if (std::int64_t{stride} < std::int64_t{width} * 4) return false;
    // libwebp refuses larger sides at encode time; refusing them here spares the import a huge allocation.
    return width <= WEBP_MAX_DIMENSION && height <= WEBP_MAX_DIMENSION;
}

size_t encode(const uint8_t* rgba, int32_t width, int32_t height, int32_t stride, const LevelSettings& level,
              uint8_t** out) {
    WebPConfig config;
    if (!makeConfig(level, config)) return 0;

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return 0;
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    const std::unique_ptr<WebPMemoryWriter, WriterDeleter> writerGuard(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const std::unique_ptr<WebPPicture, PictureDeleter> pictureGuard(&picture);

    if (!WebPPictureImportRGBA(&picture, rgba, stride)) return 0;
    if (!WebPEncode(&config, &picture) || writer.size == 0) return 0;

    const size_t size = writer.size;
    *out = writer.mem;
    // Detached: the caller now owns the block.
    writer.mem = nullptr;
    writer.size = 0;
    writer.max_size = 0;
    return size;
}

}  // namespace
}  // namespace mirelo::native::webp

extern "C" size_t mirl_webp_encode_rgba(const uint8_t* rgba, int32_t width, int32_t height, int32_t stride,
                                        int32_t level, uint8_t** out) {
    using namespace mirelo::native::webp;
    if (out == nullptr) return 0;
    *out = nullptr;
    const auto settings = settingsForLevel(level);
    if (!settings || !validArguments(rgba, width, height, stride)) return 0;
    try {
        return encode(rgba, width, height, stride, *settings, out);
    } catch (...) {
        *out = nullptr;
        return 0;
    }
}
