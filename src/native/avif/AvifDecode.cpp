// Decoding one AVIF still image into straight-alpha 8-bit RGBA.
#include "AvifHandles.h"
#include "AvifLimits.h"
#include "AvifThreads.h"
#include "mirl_avif.h"

namespace mirelo::native::avif {
namespace {

struct DecodedRGBA {
    HeapBuffer pixels;
    HeapBuffer icc;
    std::uint64_t iccSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowBytes = 0;
};

DecoderPtr makeDecoder() {
    DecoderPtr decoder(avifDecoderCreate());
    if (!decoder) return nullptr;
    decoder->codecChoice = decoderChoice();
    decoder->maxThreads = decoderThreads();
    // libavif's side bound would refuse a long header as unreadable; ours below name its size instead,
    // still before any pixels are made. Its pixel bound (far beyond ours) cannot be raised.
    decoder->imageDimensionLimit = 0;
    return decoder;
}

// Parses the container and decodes the one still's AV1 planes; false for anything else. A size beyond the
// bounds is noted in width and height.
bool decodePlanes(avifDecoder* decoder, const std::uint8_t* data, std::uint64_t size, std::uint32_t& width,
                  std::uint32_t& height) {
    if (avifDecoderSetIOMemory(decoder, data, static_cast<size_t>(size)) != AVIF_RESULT_OK) return false;
    if (avifDecoderParse(decoder) != AVIF_RESULT_OK) return false;
    // Sequences are refused, and the header's size is checked before any pixels are made.
    if (decoder->imageCount != 1) return false;
    if (!withinPixelLimits(decoder->image->width, decoder->image->height)) {
        width = decoder->image->width;
        height = decoder->image->height;
        return false;
    }
    if (avifDecoderNextImage(decoder) != AVIF_RESULT_OK) return false;
    return withinPixelLimits(decoder->image->width, decoder->image->height);
}

bool decodeStill(const std::uint8_t* data, std::uint64_t size, DecodedRGBA& out) {
    const DecoderPtr decoder = makeDecoder();
    if (!decoder || !decodePlanes(decoder.get(), data, size, out.width, out.height)) return false;
    const avifImage& image = *decoder->image;

    RGBPixels rgb(image);
    rgb.get().depth = 8;
    rgb.get().format = AVIF_RGB_FORMAT_RGBA;
    rgb.get().chromaUpsampling = AVIF_CHROMA_UPSAMPLING_BEST_QUALITY;
    rgb.get().alphaPremultiplied = AVIF_FALSE;
    avifRGBImageAllocatePixels(&rgb.get());
    if (rgb.get().pixels == nullptr) return false;
    if (avifImageYUVToRGB(&image, &rgb.get()) != AVIF_RESULT_OK) return false;

    const std::uint64_t byteCount = std::uint64_t{rgb.get().rowBytes} * image.height;
    out.pixels = copyToHeap({rgb.get().pixels, static_cast<size_t>(byteCount)});
    if (!out.pixels) return false;
    if (image.icc.size > 0) {
        // A profile that cannot be copied is dropped; the pixels still stand.
        out.icc = copyToHeap({image.icc.data, image.icc.size});
        if (out.icc) out.iccSize = image.icc.size;
    }
    out.width = image.width;
    out.height = image.height;
    out.rowBytes = rgb.get().rowBytes;
    return true;
}

}  // namespace
}  // namespace mirelo::native::avif

extern "C" int32_t mirl_avif_check(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
    using namespace mirelo::native::avif;
    if (width == nullptr || height == nullptr) return MIRL_AVIF_INVALID_ARGUMENT;
    *width = 0;
    *height = 0;
    if (data == nullptr || size == 0) return MIRL_AVIF_INVALID_ARGUMENT;
    try {
        const DecoderPtr decoder = makeDecoder();
        if (!decoder) return MIRL_AVIF_FAILED;
        std::uint32_t refusedWidth = 0, refusedHeight = 0;
        if (!decodePlanes(decoder.get(), data, size, refusedWidth, refusedHeight)) {
            *width = refusedWidth;
            *height = refusedHeight;
            return refusedWidth != 0 && refusedHeight != 0 ? MIRL_AVIF_TOO_LARGE : MIRL_AVIF_INVALID_FILE;
        }
        *width = decoder->image->width;
        *height = decoder->image->height;
        return MIRL_AVIF_OK;
    } catch (...) {
        return MIRL_AVIF_FAILED;
    }
}

extern "C" int32_t mirl_avif_decode_rgba(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                                         size_t* row_bytes, uint8_t** icc, size_t* icc_size, uint8_t** out,
                                         size_t* out_size) {
    using namespace mirelo::native::avif;
    if (width == nullptr || height == nullptr || row_bytes == nullptr || icc == nullptr || icc_size == nullptr ||
        out == nullptr || out_size == nullptr)
        return MIRL_AVIF_INVALID_ARGUMENT;
    *width = 0;
    *height = 0;
    *row_bytes = 0;
    *icc = nullptr;
    *icc_size = 0;
    *out = nullptr;
    *out_size = 0;
    if (data == nullptr || size == 0) return MIRL_AVIF_INVALID_ARGUMENT;
    try {
        DecodedRGBA decoded;
        if (!decodeStill(data, size, decoded)) {
            // Only a refusal for size names the size it found.
            *width = decoded.width;
            *height = decoded.height;
            return decoded.width != 0 && decoded.height != 0 ? MIRL_AVIF_TOO_LARGE : MIRL_AVIF_INVALID_FILE;
        }
        *width = decoded.width;
        *height = decoded.height;
        *row_bytes = decoded.rowBytes;
        *icc_size = static_cast<size_t>(decoded.iccSize);
        *icc = decoded.icc.release();
        *out_size = std::size_t{decoded.rowBytes} * decoded.height;
        *out = decoded.pixels.release();
        return MIRL_AVIF_OK;
    } catch (...) {
        *width = 0;
        *height = 0;
        return MIRL_AVIF_FAILED;
    }
}
