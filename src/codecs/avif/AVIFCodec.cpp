// AVIF decoding and encoding over the flat libavif functions.
#include "mirelo/codecs/AVIFCodec.h"

#include "AVIFMetadata.h"
#include "AVIFPixels.h"
#include "mirl_avif.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/Normalize.h"
#include "mirelo/imaging/Orientation.h"

#include <limits>
#include <memory>
#include <optional>

namespace mirelo {
namespace {

// Converts between AVIF bytes and bitmaps through the mirl_avif functions, whose returned buffers
// are held in pointers that free them with mirl_avif_free. Decoding turns straight rows into a
// packed premultiplied bitmap, then adds the colour space, the basic properties and the
// container's metadata. Encoding goes the other way: it turns the image upright, settles on a
// colour space, hands over either the bitmap's own rows or a straight copy, and attaches the
// profile and, on request, EXIF and XMP. Native status codes become CodecErrors.
struct NativeBuffer {
    void operator()(std::uint8_t* buffer) const { mirl_avif_free(buffer); }
};
using NativePtr = std::unique_ptr<std::uint8_t, NativeBuffer>;

// The pixels are RGBA whatever the profile says, so a profile of another colour model could not
// describe them and gives way to sRGB, as does one that cannot be parsed.
ColorSpace decodedSpace(std::span<const std::uint8_t> icc) {
    if (!icc.empty())
        if (auto space = ColorSpace::fromICC(icc); space && space->model() == ColorSpace::Model::rgb)
            return *space;
    return ColorSpace::sRGB();
}

PropertyMap decodedProperties(std::int64_t width, std::int64_t height, bool alpha) {
    PropertyMap properties;
    properties[std::string(property::pixelWidth)] = width;
    properties[std::string(property::pixelHeight)] = height;
    // The depth is that of the decoded samples, one byte each, not one read from the file.
    properties[std::string(property::depth)] = std::int64_t{8};
    properties[std::string(property::hasAlpha)] = alpha;
    properties[std::string(property::colorModel)] = "RGB";
    return properties;
}

}  // namespace

bool AVIFCodec::isAVIF(std::span<const std::uint8_t> data) {
    return !data.empty() && mirl_avif_is_compatible(data.data(), data.size()) == 1;
}

DecodedImage AVIFCodec::decode(std::span<const std::uint8_t> data) {
    if (data.empty()) throw CodecError::invalidInput();
    std::uint32_t width = 0, height = 0;
    std::size_t rowBytes = 0, iccSize = 0, pixelBytes = 0;
    std::uint8_t* icc = nullptr;
    std::uint8_t* decoded = nullptr;
    const std::int32_t status = mirl_avif_decode_rgba(data.data(), data.size(), &width, &height, &rowBytes, &icc,
                                                      &iccSize, &decoded, &pixelBytes);
    // Both buffers are taken over before the status is looked at, so each throw below still frees
    // them. The plain icc pointer stays valid as long as profile lives.
    const NativePtr pixels(decoded), profile(icc);
    // Tested ahead of the general failure so that the caller learns the dimensions.
    if (status == MIRL_AVIF_TOO_LARGE) throw CodecError::tooLarge(width, height);
    // Rows may carry padding but may not be short: at width 10 and height 3, a stride of 64 passes
    // and needs at least 192 bytes, while a stride of 36 is refused.
    if (status != MIRL_AVIF_OK || !pixels || width == 0 || height == 0 || rowBytes < std::size_t{width} * 4 ||
        pixelBytes < rowBytes * height)
        throw CodecError::invalidInput();

    const std::span<const std::uint8_t> straight(pixels.get(), rowBytes * height);
    // The copy drops the row padding, which is why the bitmap below takes width × 4 as its stride
    // and not rowBytes.
    ByteString premultiplied = avif::premultipliedCopy(straight, width, height, rowBytes);
    const bool alpha = avif::hasTranslucency(premultiplied);
    try {
        Bitmap bitmap(width, height, PixelLayout::rgba8Premultiplied,
                      decodedSpace({icc, iccSize}), std::size_t{width} * 4,
                      std::move(premultiplied));
        PropertyMap properties = decodedProperties(width, height, alpha);
        avif::addSourceMetadata(data, properties);
        return DecodedImage{std::move(bitmap), std::move(properties), ImageFormat::avif, 1, std::nullopt};
    } catch (const CodecError&) {
        // Errors from the bitmap, the colour space or the metadata are all reported as bad input.
        throw CodecError::invalidInput();
    }
}

// Follows decode's checks on emptiness, status and zero dimensions, but gets no buffers back and
// so has nothing to free.
void AVIFCodec::checkDecodes(std::span<const std::uint8_t> data) {
    if (data.empty()) throw CodecError::invalidInput();
    std::uint32_t width = 0, height = 0;
    const std::int32_t status = mirl_avif_check(data.data(), data.size(), &width, &height);
    if (status == MIRL_AVIF_TOO_LARGE) throw CodecError::tooLarge(width, height);
    if (status != MIRL_AVIF_OK || width == 0 || height == 0) throw CodecError::invalidInput();
}

ByteString AVIFCodec::encode(const DecodedImage& image, Quality quality, bool keepMetadata) {
    // The limits come first, before any turning or copying is paid for.
    checkImageSize(image.image.width(), image.image.height(), MIRL_AVIF_MAX_SIDE, MIRL_AVIF_MAX_PIXELS);
    // An upright image is read where it is; so are its rows when they already are what libavif takes.
    std::optional<DecodedImage> turned;
    if (isTransformingOrientation(image.orientation())) turned = normalizedImage(image);
    // The reference may point into turned, so turned has to outlive it. Metadata is read from
    // upright as well, to match the turned pixels.
    const DecodedImage& upright = turned ? *turned : image;
    const Bitmap& bitmap = upright.image;
    const ColorSpace space = ImageProcessor::workingSpace(bitmap.colorSpace());
    const bool asItIs = avif::rowsAreStraightRGBA(bitmap, space);
    const ByteString rgba = asItIs ? ByteString{} : avif::straightRGBA(bitmap, space);
    // When the rows are used in place, rgba stays empty and the stride is the bitmap's own,
    // padding included. Otherwise the stride is that of the packed copy, 400 bytes at width 100.
    const std::uint8_t* pixels = asItIs ? bitmap.row(0) : rgba.data();
    const std::size_t stride = asItIs ? bitmap.bytesPerRow() : static_cast<std::size_t>(bitmap.width()) * 4;

    // A space without profile data gives an empty buffer, passed on with size 0.
    const ByteString icc = space.iccData().value_or(ByteString{});
    const ByteString exif = keepMetadata ? avif::serializedEXIF(upright) : ByteString{};
    const ByteString xmp = keepMetadata ? avif::serializedXMP(upright) : ByteString{};

    const auto width = static_cast<std::uint32_t>(bitmap.width());
    const auto height = static_cast<std::uint32_t>(bitmap.height());
    std::uint8_t* encoded = nullptr;
    std::size_t size = 0;
    const std::int32_t status = mirl_avif_encode_rgba(
        pixels, width, height, stride, static_cast<std::int32_t>(rawValue(quality)), icc.data(),
        icc.size(), exif.data(), exif.size(), xmp.data(), xmp.size(), &encoded, &size);
    // Owned before the status check, so a failed call frees its buffer too. The result is a copy,
    // because file releases the native bytes on return.
    const NativePtr file(encoded);
    if (status != MIRL_AVIF_OK || !file || size == 0) throw CodecError::encodingFailed("libavif");
    return ByteString(file.get(), file.get() + size);
}

}  // namespace mirelo
