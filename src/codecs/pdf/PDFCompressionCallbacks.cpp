// The image callback (scale to the level's resolution, encode as JPEG) and the cancel callback.
#include "PDFCompressionCallbacks.h"

#include "PDFImageScaling.h"
#include "mirl_jpeg.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace mirelo::pdf {
namespace {

// Decides for each image the optimiser offers whether to replace it, and produces the replacement
// JPEG. The input is checked first, then its colour profile, then the quality level gives a scale
// and a JPEG quality, and the samples are reduced and encoded. The outcome goes back as a status:
// 1 for a replacement, or one of these three constants. Both callbacks read the same context, and
// neither changes it.
constexpr std::int32_t leaveImage = 0;
constexpr std::int32_t cancelled = -5;
constexpr std::int32_t failed = -6;

struct LevelSettings {
    std::optional<double> dotsPerInch;  // none: images keep their pixel size
    int jpegQuality;
};

// Any quality not named here keeps the pixel size, but its images are still re-encoded, at JPEG
// quality 88.
LevelSettings settingsFor(Quality quality) {
    switch (quality) {
    case Quality::smallest: return {100.0, 45};
    case Quality::compact: return {150.0, 60};
    case Quality::balanced: return {200.0, 75};
    default: return {std::nullopt, 88};
    }
}

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

// A profile we can encode in: it parses, has the image's component count and model, and can be a destination.
bool profileFits(const std::uint8_t* icc, std::size_t bytes, int components) {
    // Little CMS takes a 32-bit length, so a larger profile is refused before the cast could cut
    // it short.
    if (bytes > 0xFFFFFFFFu) return false;
    std::unique_ptr<void, ProfileCloser> profile(
        cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(bytes)));
    if (!profile) return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile.get());
    if (components == 1 ? space != cmsSigGrayData : space != cmsSigRgbData) return false;
    if (static_cast<int>(cmsChannelsOf(space)) != components) return false;
    // Either intent is enough for the profile to serve as a destination.
    return cmsIsIntentSupported(profile.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT) != 0 ||
           cmsIsIntentSupported(profile.get(), INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_OUTPUT) != 0;
}

// Compares the pixels needed at the level's resolution with those present, at 72 points to the
// inch. At 150 dpi, a 1200 × 600 image drawn at 144 × 72 points needs 300 × 150 pixels, so the
// scale is 0.25.
double scaleFor(const LevelSettings& settings, double drawnWidth, double drawnHeight, std::int32_t width,
                std::int32_t height) {
    if (!settings.dotsPerInch) return 1.0;
    const double sx = drawnWidth * *settings.dotsPerInch / 72.0 / width;
    const double sy = drawnHeight * *settings.dotsPerInch / 72.0 / height;
    // The larger ratio wins, so an unevenly stretched image keeps enough pixels along its more
    // demanding axis.
    const double s = std::max(sx, sy);
    // A reduction to 80% or more of the side is skipped: 0.85 becomes 1.0, and an image is never
    // enlarged.
    return s < 0.8 ? s : 1.0;
}

// Rounds up and never goes below one pixel, so a very thin image, or one drawn at zero size, still
// has a valid side.
std::int64_t scaledSide(double scale, std::int32_t side) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(scale * side)));
}

struct JpegBlock {
    std::uint8_t* data = nullptr;  // from the C heap
    std::size_t length = 0;
};

// One-component samples for grey images (a DCT stream carries exactly its colour space's components), RGBX
// otherwise, through the native encoder.
JpegBlock encodeJpeg(const Bytes& samples, int components, std::int64_t width, std::int64_t height, int quality) {
    std::uint8_t* encoded = nullptr;
    std::size_t length = 0;
    // The narrowing is lossless: the scale is at most 1, so neither side exceeds the 32-bit side
    // it came from.
    const auto w = static_cast<std::int32_t>(width), h = static_cast<std::int32_t>(height);
    const std::int32_t status =
        components == 1
            ? mirl_jpeg_encode_grey(samples.data(), w, h, static_cast<std::size_t>(width), quality, &encoded, &length)
            : mirl_jpeg_encode(samples.data(), w, h, static_cast<std::size_t>(width) * 4, quality, nullptr, 0,
                               &encoded, &length);
    if (status != MIRL_JPEG_OK || encoded == nullptr || length == 0) {
        mirl_jpeg_free(encoded);
        return {};
    }
    // The optimiser releases what it receives with free, so the encoder's block is copied into one of ours.
    auto* block = static_cast<std::uint8_t*>(std::malloc(length));
    if (block != nullptr) std::memcpy(block, encoded, length);
    mirl_jpeg_free(encoded);
    // A failed malloc gives an empty block, which the caller reports as failed, just like an
    // encoder error.
    return block != nullptr ? JpegBlock{block, length} : JpegBlock{};
}

}  // namespace

std::int32_t reencodeImage(void* context, const std::uint8_t* pixels, std::size_t pixelBytes, std::int32_t width,
                           std::int32_t height, std::int32_t components, const std::uint8_t* icc,
                           std::size_t iccBytes, double drawnWidth, double drawnHeight, std::uint8_t** outData,
                           std::size_t* outLength, std::int32_t* outWidth, std::int32_t* outHeight) {
    try {
        if (context == nullptr || pixels == nullptr) return failed;
        const auto& state = *static_cast<const PDFCompressionContext*>(context);
        if (state.cancellation.isCancelled()) return cancelled;
        // The component count is tested before the product, so the byte count is compared only for
        // one or three channels. A 10 × 10 RGB image must bring exactly 300 bytes.
        if (width < 1 || height < 1 || (components != 1 && components != 3) ||
            pixelBytes != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * components)
            return failed;
        // An image without a profile skips this test; one whose profile does not fit stays as it
        // is, without failing the document.
        if (icc != nullptr && iccBytes > 0 && !profileFits(icc, iccBytes, components)) return leaveImage;

        const LevelSettings settings = settingsFor(state.quality);
        const double scale = scaleFor(settings, drawnWidth, drawnHeight, width, height);
        const std::int64_t newWidth = scaledSide(scale, width);
        const std::int64_t newHeight = scaledSide(scale, height);
        // Sides the JPEG encoder cannot take leave the image as it is rather than failing the document.
        if (newWidth > MIRL_JPEG_MAX_SIDE || newHeight > MIRL_JPEG_MAX_SIDE) return leaveImage;

        const int samplesPerPixel = components == 1 ? 1 : 4;
        const Bytes samples = scaleByArea(pixels, width, height, components, newWidth, newHeight, samplesPerPixel);
        JpegBlock jpeg = encodeJpeg(samples, components, newWidth, newHeight, settings.jpegQuality);
        if (jpeg.data == nullptr) return failed;
        // Checked again because scaling and encoding can take long; the block is still ours here
        // and must be freed.
        if (state.cancellation.isCancelled()) {
            std::free(jpeg.data);
            return cancelled;
        }
        // Ownership passes to the caller through outData; without that pointer nobody could
        // release the block, so it is freed here.
        if (outData == nullptr) {
            std::free(jpeg.data);
        } else {
            *outData = jpeg.data;
        }
        if (outLength != nullptr) *outLength = jpeg.length;
        if (outWidth != nullptr) *outWidth = static_cast<std::int32_t>(newWidth);
        if (outHeight != nullptr) *outHeight = static_cast<std::int32_t>(newHeight);
        return 1;
    } catch (...) {
        // No exception may cross into the native caller, so even a failed allocation during
        // scaling becomes a status.
        return failed;
    }
}

std::int32_t isCancelled(void* context) {
    // A missing context counts as not cancelled here, whereas reencodeImage treats it as a
    // failure.
    if (context == nullptr) return 0;
    return static_cast<const PDFCompressionContext*>(context)->cancellation.isCancelled() ? 1 : 0;
}

}  // namespace mirelo::pdf
