// Encoding straight-alpha 8-bit RGBA into an AVIF still image at one of the five levels.
#include "AvifEncode.h"
#include "AvifHandles.h"
#include "AvifLimits.h"
#include "AvifSettings.h"
#include "AvifThreads.h"
#include "AvifYuvBands.h"
#include "mirl_avif.h"

#include <limits>

namespace mirelo::native::avif {
namespace {

// Turns RGBA pixels into a finished AVIF file in memory. `encodeRgba` checks the arguments and
// packs them into a request that only borrows the caller's pixels and metadata, so those must stay
// alive during the call. `encodeStill` then converts to YUV, attaches the metadata, encodes, and
// copies the result into a malloc buffer. That buffer passes to the caller only on success, and
// exceptions from the encoding are turned into a status code before they can reach C code.
struct EncodeRequest {
    const std::uint8_t* pixels;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t stride;
    LevelSettings settings;
    std::span<const std::uint8_t> icc;
    std::span<const std::uint8_t> exif;
    std::span<const std::uint8_t> xmp;
    int threads;
};

// Returns null on any failure and sets `outSize` only along with a real buffer. The owning handles
// release the libavif objects on each early return.
HeapBuffer encodeStill(const EncodeRequest& request, std::uint64_t& outSize) {
    const LevelSettings& settings = request.settings;
    ImagePtr image(avifImageCreate(request.width, request.height, 8, settings.pixelFormat));
    EncoderPtr encoder(avifEncoderCreate());
    if (!image || !encoder) return nullptr;
    // These have to be set before the conversion to YUV, which takes its range and matrix from the
    // image; they are also written to the file so that a decoder can reverse the same maths.
    image->yuvRange = AVIF_RANGE_LIMITED;
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT709;

    avifRGBImage rgb;
    // Takes width, height and depth from the image; the fields set below override the rest where
    // the input's layout demands it.
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.chromaDownsampling = AVIF_CHROMA_DOWNSAMPLING_BEST_QUALITY;
    rgb.alphaPremultiplied = AVIF_FALSE;
    // libavif only reads the caller's pixels here.
    rgb.pixels = const_cast<std::uint8_t*>(request.pixels);
    rgb.rowBytes = request.stride;
    if (!rgbToYuvInBands(image.get(), rgb, encoderThreads(request.threads))) return nullptr;

    // Empty blocks are skipped, leaving the image's own size at 0, so the comparison below holds
    // for them as well.
    if (!request.icc.empty()) avifImageSetProfileICC(image.get(), request.icc.data(), request.icc.size());
    if (!request.exif.empty()) avifImageSetMetadataExif(image.get(), request.exif.data(), request.exif.size());
    if (!request.xmp.empty()) avifImageSetMetadataXMP(image.get(), request.xmp.data(), request.xmp.size());
    // The setters report no failure; a size that did not take means the copy could not be made.
    if (image->icc.size != request.icc.size() || image->exif.size != request.exif.size() ||
        image->xmp.size != request.xmp.size())
        return nullptr;

    encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    encoder->maxThreads = encoderThreads(request.threads);
    encoder->speed = settings.speed;
    // Equal bounds pin the colour quantizer to the level's value, leaving the encoder no range to
    // choose from.
    encoder->minQuantizer = settings.quantizer;
    encoder->maxQuantizer = settings.quantizer;
    // Alpha is kept lossless whatever the level, so a lower level costs colour detail but does not
    // degrade transparency.
    encoder->minQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;
    encoder->autoTiling = AVIF_FALSE;

    RWData output;
    if (avifEncoderWrite(encoder.get(), image.get(), output.get()) != AVIF_RESULT_OK) return nullptr;
    if (output.bytes().empty()) return nullptr;
    // `output` is freed by libavif's own function when this method ends, so the caller gets a
    // malloc copy that `mirl_avif_free` can release.
    HeapBuffer result = copyToHeap(output.bytes());
    if (result) outSize = output.bytes().size();
    return result;
}

// A null pointer with size 0 means no metadata; null with a size above 0 is refused before a span
// is built on it.
bool validMetadata(const std::uint8_t* pointer, std::uint64_t size) { return pointer != nullptr || size == 0; }

}  // namespace

int32_t encodeRgba(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, int32_t level,
                   const uint8_t* icc, size_t icc_size, const uint8_t* exif, size_t exif_size, const uint8_t* xmp,
                   size_t xmp_size, uint8_t** out, size_t* out_size, int threads) {
    // Once both pointers are known to be usable, they are cleared ahead of the other checks, so
    // each later error return leaves a null buffer and size 0.
    if (out == nullptr || out_size == nullptr) return MIRL_AVIF_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    // An empty result is refused below as an invalid argument. The stride is checked there too: a
    // width of 100 needs at least 400 bytes per row, and padding beyond that is allowed.
    const auto settings = settingsForLevel(level);
    // libavif keeps the row length as a uint32_t.
    if (pixels == nullptr || !settings || !withinPixelLimits(width, height) || stride < std::size_t{width} * 4 ||
        stride > std::numeric_limits<std::uint32_t>::max() || !validMetadata(icc, icc_size) ||
        !validMetadata(exif, exif_size) || !validMetadata(xmp, xmp_size))
        return MIRL_AVIF_INVALID_ARGUMENT;
    try {
        // The narrowing of `stride` loses nothing, because larger values were refused above.
        EncodeRequest request{pixels,
                              width,
                              height,
                              static_cast<std::uint32_t>(stride),
                              *settings,
                              {icc, icc_size},
                              {exif, exif_size},
                              {xmp, xmp_size},
                              threads};
        std::uint64_t size = 0;
        HeapBuffer result = encodeStill(request, size);
        // A null result covers allocation, conversion and encoding failures alike, so the caller
        // cannot tell them apart.
        if (!result) return MIRL_AVIF_FAILED;
        *out_size = static_cast<std::size_t>(size);
        *out = result.release();
        return MIRL_AVIF_OK;
    } catch (...) {
        return MIRL_AVIF_FAILED;
    }
}

}  // namespace mirelo::native::avif

extern "C" int32_t mirl_avif_encode_rgba(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride,
                                         int32_t level, const uint8_t* icc, size_t icc_size, const uint8_t* exif,
                                         size_t exif_size, const uint8_t* xmp, size_t xmp_size, uint8_t** out,
                                         size_t* out_size) {
    // The C signature carries no worker count; 0 leaves the choice to `encoderThreads`.
    return mirelo::native::avif::encodeRgba(pixels, width, height, stride, level, icc, icc_size, exif, exif_size, xmp,
                                            xmp_size, out, out_size, 0);
}
