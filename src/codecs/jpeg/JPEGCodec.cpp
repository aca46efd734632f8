// JPEG outputs from decoded images: orientation, working space, matte, the encoder, and the EXIF copy.
#include "mirelo/codecs/JPEGCodec.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "mirelo/codecs/JpegliEncoder.h"
#include "mirelo/codecs/MatteColor.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/Iptc.h"
#include "mirelo/imaging/Normalize.h"
#include "mirl_jpeg.h"
#include "mirelo/imaging/Orientation.h"
#include "mirelo/imaging/OutputProperties.h"
#include "mirelo/imaging/Xmp.h"

namespace mirelo {
namespace {

constexpr std::size_t maxSegmentPayload = 65533;

PropertyMap metadataFor(const PropertyMap& properties, std::int64_t width, std::int64_t height) {
    PropertyMap out;
    // Only the dictionaries (EXIF, TIFF, GPS and the like) travel; plain top-level entries do not.
    for (const auto& [key, value] : properties)
        if (value.map() != nullptr) out[key] = value;
    PropertyMap tiff = subDictionary(out, property::tiffDictionary);
    if (const auto dpi = numberAt(properties, property::dpiWidth)) {
        tiff[std::string(property::tiffXResolution)] = *dpi;
        tiff[std::string(property::tiffResolutionUnit)] = std::int64_t{2};
    }
    if (const auto dpi = numberAt(properties, property::dpiHeight)) {
        tiff[std::string(property::tiffYResolution)] = *dpi;
        tiff[std::string(property::tiffResolutionUnit)] = std::int64_t{2};
    }
    tiff[std::string(property::tiffOrientation)] = std::int64_t{1};
    out[std::string(property::tiffDictionary)] = std::move(tiff);
    setExifPixelSize(out, width, height);
    return out;
}

struct Segment {
    std::uint8_t marker;
    ByteString payload;
};

// Just after SOI and a leading JFIF APP0, where readers look for the EXIF segment.
std::size_t app1InsertionPoint(std::span<const std::uint8_t> jpeg) {
    std::size_t p = 2;
    if (jpeg.size() >= p + 4 && jpeg[p] == 0xFF && jpeg[p + 1] == 0xE0) {
        const std::size_t length = (std::size_t{jpeg[p + 2]} << 8) | jpeg[p + 3];
        if (length >= 2 && p + 2 + length <= jpeg.size()) p += 2 + length;
    }
    return p;
}

}  // namespace

ByteString JPEGCodec::withMetadata(std::span<const std::uint8_t> jpeg, const PropertyMap& properties,
                                   std::int64_t width, std::int64_t height) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) throw CodecError::encodingFailed("JPEG metadata copy");
    const ByteString exifPayload = exif::app1Payload(metadataFor(properties, width, height));
    if (exifPayload.size() > maxSegmentPayload) throw CodecError::encodingFailed("JPEG metadata copy");
    std::vector<Segment> segments{{0xE1, exifPayload}};

    const std::string packet = xmp::carriedPacket(properties, {1, width, height});
    if (!packet.empty() && xmp::app1Prefix.size() + packet.size() <= maxSegmentPayload) {
        ByteString payload(xmp::app1Prefix.begin(), xmp::app1Prefix.end());
        payload.insert(payload.end(), packet.begin(), packet.end());
        segments.push_back({0xE1, std::move(payload)});
    }
    if (const auto records = iptc::carriedRecords(properties, width, height))
        if (ByteString payload = iptc::app13Payload(*records); !payload.empty())
            segments.push_back({0xED, std::move(payload)});

    const std::size_t at = app1InsertionPoint(jpeg);
    ByteString out;
    out.reserve(jpeg.size() + 4 * segments.size() + exifPayload.size() + packet.size());
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    for (const Segment& segment : segments) {
        const std::size_t length = segment.payload.size() + 2;
        const std::array<std::uint8_t, 4> header{0xFF, segment.marker, static_cast<std::uint8_t>(length >> 8),
                                                 static_cast<std::uint8_t>(length)};
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), segment.payload.begin(), segment.payload.end());
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

namespace {

// The grey samples of an opaque canvas in sRGB whose every pixel is neutral, or nothing. Such an image is written
// as one component: a third of the samples, and no colour that was not there. Other RGB spaces stay RGB, since
// their neutral greys need not follow sRGB's curve, which is how readers take a grey JPEG without a profile.
std::optional<ByteString> neutralGreys(const Bitmap& canvas, const ColorSpace& space) {
    if (!(space == ColorSpace::sRGB())) return std::nullopt;
    const std::int64_t w = canvas.width(), h = canvas.height();
    // A colour image usually shows itself within its first rows, before anything is allocated.
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* p = canvas.row(y);
        for (std::int64_t x = 0; x < w; ++x, p += 4)
            if (p[0] != p[1] || p[1] != p[2]) return std::nullopt;
    }
    ByteString grey(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::int64_t y = 0; y < h; ++y) {
        const std::uint8_t* p = canvas.row(y);
        std::uint8_t* out = grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (std::int64_t x = 0; x < w; ++x, p += 4) out[x] = p[0];
    }
    return grey;
}

// `owned` is the caller's image when it may be consumed: its pixels are then reused or freed once converted.
ByteString encodeImage(const DecodedImage& image, DecodedImage* owned, Quality quality, bool keepMetadata,
                       std::string_view matteHex, std::optional<std::int64_t> encoderQuality) {
    const std::int64_t q = encoderQuality.value_or(jpegliParameter(quality));
    if (q < 0 || q > 100) throw CodecError::encodingFailed("jpegli quality");
    checkImageSize(image.image.width(), image.image.height(), MIRL_JPEG_MAX_SIDE, PixelLimits::maxPixels);

    const std::string failure = "jpegli RGB context";
    ImageProcessor::UprightFrame upright =
        owned ? ImageProcessor::uprightRGBA8(std::move(*owned), failure) : ImageProcessor::uprightRGBA8(image, failure);
    Bitmap& canvas = upright.pixels;
    const ColorSpace& space = upright.space;
    const auto icc = space.iccData();
    if (!icc || icc->empty()) throw CodecError::encodingFailed(failure);
    // JPEG has no transparency: one in-place pass composes every pixel onto the matte.
    flattenOnMatte(canvas.mutableData().data(), canvas.width(), canvas.height(), canvas.bytesPerRow(),
                   MatteColor::parse(matteHex).inSpace(space));

    ByteString jpeg;
    if (const auto grey = neutralGreys(canvas, space)) {
        jpeg = JpegliEncoder::encodeGrey(*grey, canvas.width(), canvas.height(),
                                         static_cast<std::size_t>(canvas.width()), q);
    } else {
        const RgbxPixels pixels{canvas.data().data(), canvas.width(), canvas.height(), canvas.bytesPerRow()};
        jpeg = JpegliEncoder::encode(pixels, q, *icc);
    }
    if (!keepMetadata) return jpeg;
    return JPEGCodec::withMetadata(jpeg, upright.properties, canvas.width(), canvas.height());
}

}  // namespace

ByteString JPEGCodec::encode(const DecodedImage& image, Quality quality, bool keepMetadata, std::string_view matteHex,
                             std::optional<std::int64_t> encoderQuality) {
    return encodeImage(image, nullptr, quality, keepMetadata, matteHex, encoderQuality);
}

ByteString JPEGCodec::encode(DecodedImage&& image, Quality quality, bool keepMetadata, std::string_view matteHex,
                             std::optional<std::int64_t> encoderQuality) {
    return encodeImage(image, &image, quality, keepMetadata, matteHex, encoderQuality);
}

}  // namespace mirelo
