// RGB to YUV conversion of a whole still split into horizontal bands converted side by side.
#include "AvifYuvBands.h"

#include "AvifHandles.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace mirelo::native::avif {
namespace {

// libavif's conversion works on one 2x2 chroma block at a time (on one pixel without subsampling), so a
// band that starts on an even row needs nothing outside its own rows. Bands below this many rows are not
// worth a thread.
constexpr std::uint32_t minimumBandRows = 64;

// A band's view into the full image's planes. libavif marks the planes of the image it converts as its
// own; the view gives them back before it is destroyed, so only the full image frees them.
struct BandView {
    ImagePtr view;
    ~BandView() {
        if (!view) return;
        view->imageOwnsYUVPlanes = AVIF_FALSE;
        view->imageOwnsAlphaPlane = AVIF_FALSE;
    }
};

bool convertBand(avifImage* image, const avifRGBImage& rgb, std::uint32_t top, std::uint32_t rows) {
    BandView band{ImagePtr(avifImageCreateEmpty())};
    if (!band.view) return false;
    const avifCropRect rect{0, top, image->width, rows};
    if (avifImageSetViewRect(band.view.get(), image, &rect) != AVIF_RESULT_OK) return false;
    avifImage& view = *band.view;
    view.yuvRange = image->yuvRange;
    view.colorPrimaries = image->colorPrimaries;
    view.transferCharacteristics = image->transferCharacteristics;
    view.matrixCoefficients = image->matrixCoefficients;
    view.alphaPremultiplied = image->alphaPremultiplied;
    const std::uint8_t* const firstRow = view.yuvPlanes[AVIF_CHAN_Y];
    const std::uint8_t* const firstAlpha = view.alphaPlane;

    avifRGBImage bandRGB = rgb;
    bandRGB.height = rows;
    bandRGB.pixels = rgb.pixels + std::size_t{top} * rgb.rowBytes;
    if (avifImageRGBToYUV(&view, &bandRGB) != AVIF_RESULT_OK) return false;
    // Planes of its own would mean the result never reached the full image.
    return view.yuvPlanes[AVIF_CHAN_Y] == firstRow && view.alphaPlane == firstAlpha;
}

}  // namespace

bool rgbToYuvInBands(avifImage* image, const avifRGBImage& rgb, int threads) {
    const std::uint32_t height = image->height;
    const auto byRows = static_cast<int>(std::max<std::uint32_t>(1, height / minimumBandRows));
    const int bands = std::clamp(threads, 1, byRows);
    if (bands == 1) return avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK;

    avifImageAllocatePlanes(image, AVIF_PLANES_YUV);
    if (avifRGBFormatHasAlpha(rgb.format) && !rgb.ignoreAlpha) avifImageAllocatePlanes(image, AVIF_PLANES_A);
    if (image->yuvPlanes[AVIF_CHAN_Y] == nullptr) return false;

    // Even band heights keep every band on a chroma block's first row.
    const std::uint32_t bandRows = ((height + bands - 1) / bands + 1) & ~1u;
    std::atomic<bool> ok = true;
    {
        std::vector<std::jthread> workers;
        for (std::uint32_t top = bandRows; top < height; top += bandRows)
            workers.emplace_back([&, top] {
                if (!convertBand(image, rgb, top, std::min(bandRows, height - top))) ok = false;
            });
        if (!convertBand(image, rgb, 0, std::min(bandRows, height))) ok = false;
    }
    return ok;
}

}  // namespace mirelo::native::avif
