// WebP outputs from decoded images: orientation, working space, alpha division, EXIF and XMP, and the container.
#include "mirelo/codecs/WebPCodec.h"

#include "mirelo/codecs/WebPEncoder.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/Normalize.h"
#include "mirelo/imaging/Orientation.h"
#include "mirelo/imaging/OutputProperties.h"
#include "mirelo/imaging/Xmp.h"

#include <webp/encode.h>

namespace mirelo {
namespace {

// The EXIF of the source with the upright orientation and the size actually written.
ByteString exifFor(const PropertyMap& source, std::int64_t width, std::int64_t height) {
    PropertyMap properties = source;
    markUpright(properties);
    setExifPixelSize(properties, width, height);
    return exif::app1Payload(properties);
}

// `owned` is the caller's image when it may be consumed: its pixels are then reused or freed once converted.
ByteString encodeImage(const DecodedImage& image, DecodedImage* owned, Quality quality, bool keepMetadata) {
    // libwebp holds sides up to 16,383 only.
    checkImageSize(image.image.width(), image.image.height(), WEBP_MAX_DIMENSION, PixelLimits::maxPixels);
    const std::string failure = "RGBA context";
    ImageProcessor::UprightFrame upright =
        owned ? ImageProcessor::uprightRGBA8(std::move(*owned), failure) : ImageProcessor::uprightRGBA8(image, failure);
    Bitmap& drawn = upright.pixels;
    const ColorSpace& space = upright.space;
    WebPEncoder::unpremultiply(drawn.mutableData().data(), drawn.width(), drawn.height(), drawn.bytesPerRow());

    const ByteString icc = space.iccData().value_or(ByteString{});
    std::optional<ByteString> exif;
    if (keepMetadata) exif = exifFor(upright.properties, drawn.width(), drawn.height());
    std::optional<std::span<const std::uint8_t>> exifView;
    if (exif) exifView = std::span<const std::uint8_t>(*exif);
    const std::string xmp =
        keepMetadata ? xmp::carriedPacket(upright.properties, {1, drawn.width(), drawn.height()}) : std::string();

    const RgbaPixels pixels{drawn.data().data(), drawn.width(), drawn.height(), drawn.bytesPerRow()};
    return WebPEncoder::encode(pixels, quality, icc, exifView,
                               {reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size()});
}

}  // namespace

ByteString WebPCodec::encode(const DecodedImage& image, Quality quality, bool keepMetadata) {
    return encodeImage(image, nullptr, quality, keepMetadata);
}

ByteString WebPCodec::encode(DecodedImage&& image, Quality quality, bool keepMetadata) {
    return encodeImage(image, &image, quality, keepMetadata);
}

}  // namespace mirelo
