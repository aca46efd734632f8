// Reading an AVIF file's EXIF, XMP and display orientation from its container, without decoding pixels.
#include "AvifHandles.h"
#include "mirl_avif.h"

namespace mirelo::native::avif {
namespace {

// The EXIF orientation (1–8) of the rotation box, applied first, and then the mirror box. The rotation is
// anti-clockwise in quarter turns; mirror mode 0 exchanges top and bottom, mode 1 left and right.
std::int32_t orientationOf(const avifImage& image) {
    static constexpr std::int32_t unmirrored[4] = {1, 8, 3, 6};
    static constexpr std::int32_t topBottom[4] = {4, 5, 2, 7};
    static constexpr std::int32_t leftRight[4] = {2, 7, 4, 5};
    const int quarterTurns = (image.transformFlags & AVIF_TRANSFORM_IROT) ? image.irot.angle & 3 : 0;
    if (!(image.transformFlags & AVIF_TRANSFORM_IMIR)) return unmirrored[quarterTurns];
    return image.imir.mode == 0 ? topBottom[quarterTurns] : leftRight[quarterTurns];
}

// A copy for the caller, or null with size 0 when there is nothing (or it cannot be allocated).
void handOver(const avifRWData& data, std::uint8_t** out, std::size_t* size) {
    if (data.size == 0) return;
    HeapBuffer copy = copyToHeap({data.data, data.size});
    if (!copy) return;
    *size = data.size;
    *out = copy.release();
}

}  // namespace
}  // namespace mirelo::native::avif

extern "C" int32_t mirl_avif_read_metadata(const uint8_t* data, size_t size, uint8_t** exif, size_t* exif_size,
                                           uint8_t** xmp, size_t* xmp_size, int32_t* orientation) {
    using namespace mirelo::native::avif;
    if (exif == nullptr || exif_size == nullptr || xmp == nullptr || xmp_size == nullptr || orientation == nullptr)
        return MIRL_AVIF_INVALID_ARGUMENT;
    *exif = nullptr;
    *xmp = nullptr;
    *exif_size = 0;
    *xmp_size = 0;
    *orientation = 1;
    if (data == nullptr || size == 0) return MIRL_AVIF_INVALID_ARGUMENT;
    try {
        DecoderPtr decoder(avifDecoderCreate());
        if (!decoder) return MIRL_AVIF_FAILED;
        if (avifDecoderSetIOMemory(decoder.get(), data, size) != AVIF_RESULT_OK) return MIRL_AVIF_INVALID_FILE;
        if (avifDecoderParse(decoder.get()) != AVIF_RESULT_OK) return MIRL_AVIF_INVALID_FILE;
        const avifImage& image = *decoder->image;
        *orientation = orientationOf(image);
        handOver(image.exif, exif, exif_size);
        handOver(image.xmp, xmp, xmp_size);
        return MIRL_AVIF_OK;
    } catch (...) {
        std::free(*exif);
        std::free(*xmp);
        *exif = nullptr;
        *xmp = nullptr;
        *exif_size = 0;
        *xmp_size = 0;
        *orientation = 1;
        return MIRL_AVIF_FAILED;
    }
}
