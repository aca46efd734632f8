// Format detection, decoding into one frame, and the two PNG chunk walks.
#include "mirelo/codecs/ImageCodec.h"

#include "ImageCodecRoutes.h"
#include "mirelo/imaging/ImageSource.h"

#include <cstring>

namespace mirelo {
namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

bool keepsOriginal(ImageFormat format) {
    return format == ImageFormat::apng || format == ImageFormat::gif || format == ImageFormat::tiff ||
           format == ImageFormat::jxl;
}

}  // namespace

namespace PNGChunks {

bool hasAnimation(std::span<const std::uint8_t> data) {
    std::size_t p = 8;
    while (data.size() >= p + 12) {
        const std::uint64_t length = bigEndian32(data.data() + p);
        if (length > data.size() - p - 12) return false;
        if (std::memcmp(data.data() + p + 4, "acTL", 4) == 0) return true;
        p += static_cast<std::size_t>(length) + 12;
    }
    return false;
}

}  // namespace PNGChunks

bool ImageCodec::completePNG(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() < 20 || std::memcmp(data.data(), signature, 8) != 0) return false;
    bool sawImageData = false;
    std::size_t p = 8;
    while (data.size() >= p + 12) {
        const std::uint64_t length = bigEndian32(data.data() + p);
        if (length > data.size() - p - 12) return false;
        const std::uint8_t* type = data.data() + p + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) sawImageData = true;
        if (std::memcmp(type, "IEND", 4) == 0) return sawImageData && length == 0;
        p += static_cast<std::size_t>(length) + 12;
    }
    return false;
}

std::optional<ImageFormat> ImageCodec::inputFormat(std::span<const std::uint8_t> data) {
    if (data.size() >= 5 && std::memcmp(data.data(), "%PDF-", 5) == 0) return ImageFormat::pdf;
    if (routes::isAVIF(data)) return ImageFormat::avif;
    if (routes::isJXL(data)) return ImageFormat::jxl;
    if (routes::isSVG(data)) return ImageFormat::svg;
    auto source = ImageSource::create(data);
    if (!source) return std::nullopt;
    auto format = source->format();
    if (format == ImageFormat::png && PNGChunks::hasAnimation(data)) return ImageFormat::apng;
    return format;
}

DecodedImage ImageCodec::decode(std::span<const std::uint8_t> data) {
    if (routes::isAVIF(data)) return routes::decodeAVIF(data);
    if (routes::isJXL(data)) return routes::decodeJXL(data);
    if (routes::isSVG(data)) return routes::decodeSVG(data);

    auto source = ImageSource::create(data);
    if (!source || !source->complete()) throw CodecError::invalidInput();
    auto format = source->format();
    if (!format) throw CodecError::invalidInput();
    if (*format == ImageFormat::png) {
        if (!completePNG(data)) throw CodecError::invalidInput();
        if (PNGChunks::hasAnimation(data)) format = ImageFormat::apng;
    }
    const std::int64_t frames = source->count();
    if (frames < 1 || (frames > 1 && !keepsOriginal(*format))) throw CodecError::unsupportedFrames();
    Bitmap image = source->image(0);
    PropertyMap properties = source->properties(0);
    std::optional<ByteString> original;
    if (keepsOriginal(*format)) original = ByteString(data.begin(), data.end());
    return DecodedImage{std::move(image), std::move(properties), *format, frames, std::move(original)};
}

}  // namespace mirelo
