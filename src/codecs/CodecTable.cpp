// The one table of format back ends, and the adapters that give each family's encoder the request's shape.
#include "CodecTable.h"

#include "mirelo/codecs/AVIFCodec.h"
#include "mirelo/codecs/JPEGCodec.h"
#include "mirelo/codecs/JXLCodec.h"
#include "mirelo/codecs/JXLPixelEncoder.h"
#include "mirelo/codecs/PDFCodec.h"
#include "mirelo/codecs/PNGCodec.h"
#include "mirelo/codecs/SVGCodec.h"
#include "mirelo/codecs/SystemImageWriter.h"
#include "mirelo/codecs/WebPCodec.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/OutputProperties.h"

#include <array>
#include <cstring>
#include <string>

namespace mirelo::codecs {
namespace {

// The two JPEG XL signatures: the bare codestream and the container's signature box.
bool isJXL(std::span<const std::uint8_t> data) {
    static constexpr std::array<std::uint8_t, 12> container{0x00, 0x00, 0x00, 0x0C, 0x4A, 0x58,
                                                            0x4C, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x0A) return true;
    return data.size() >= container.size() && std::memcmp(data.data(), container.data(), container.size()) == 0;
}

ByteString jpeg(const DecodedImage& image, const EncodeRequest& r) {
    return JPEGCodec::encode(image, r.quality, r.keepMetadata, r.matteHex);
}
ByteString jpegConsuming(DecodedImage&& image, const EncodeRequest& r) {
    return JPEGCodec::encode(std::move(image), r.quality, r.keepMetadata, r.matteHex);
}
ByteString png(const DecodedImage& image, const EncodeRequest& r) {
    return PNGCodec::encodePNG(image, r.quality, r.keepMetadata, r.originalPNG);
}
ByteString webp(const DecodedImage& image, const EncodeRequest& r) {
    return WebPCodec::encode(image, r.quality, r.keepMetadata);
}
ByteString webpConsuming(DecodedImage&& image, const EncodeRequest& r) {
    return WebPCodec::encode(std::move(image), r.quality, r.keepMetadata);
}
ByteString avif(const DecodedImage& image, const EncodeRequest& r) {
    return AVIFCodec::encode(image, r.quality, r.keepMetadata);
}

// A frame is encoded as it is: no resize, and nobody cancels a single frame.
ByteString jxl(const DecodedImage& image, const EncodeRequest& r) {
    const ResizeSpec resize;
    const CancellationFlag nobodyCancels;
    const JXLFrameResizer upright = [&](const DecodedImage& frame) {
        return ImageProcessor::resize(frame, resize, ResizeFit::cover, false).image.image;
    };
    return JXLPixelEncoder::encode(image, {}, r.quality, r.keepMetadata, resize, ResizeFit::cover, upright,
                                   nobodyCancels);
}

ByteString systemWriter(const DecodedImage& image, const EncodeRequest& r) {
    if (!SystemImageWriter::canWrite(r.target)) throw CodecError::unsupportedFormat(std::string(rawValue(r.target)));
    const PropertyMap properties = outputProperties(image, r.keepMetadata);
    const SystemFrame frame{image.image, properties};
    return SystemImageWriter::write(r.target, std::span(&frame, 1), qualityParameter(r.quality, r.target));
}

constexpr std::array<CodecBackend, 11> table{{
    {ImageFormat::pdf, PDFCodec::isPDF, nullptr, systemWriter, nullptr},
    {ImageFormat::avif, AVIFCodec::isAVIF, AVIFCodec::decode, avif, nullptr},
    {ImageFormat::jxl, isJXL, JXLCodec::decode, jxl, nullptr},
    {ImageFormat::svg, SVGCodec::isSVG, SVGCodec::decode, systemWriter, nullptr},
    {ImageFormat::jpeg, nullptr, nullptr, jpeg, jpegConsuming},
    {ImageFormat::png, nullptr, nullptr, png, nullptr},
    {ImageFormat::webp, nullptr, nullptr, webp, webpConsuming},
    {ImageFormat::heic, nullptr, nullptr, systemWriter, nullptr},
    {ImageFormat::apng, nullptr, nullptr, systemWriter, nullptr},
    {ImageFormat::gif, nullptr, nullptr, systemWriter, nullptr},
    {ImageFormat::tiff, nullptr, nullptr, systemWriter, nullptr},
}};

}  // namespace

std::span<const CodecBackend> backends() { return table; }

const CodecBackend& backend(ImageFormat format) {
    for (const CodecBackend& entry : table)
        if (entry.format == format) return entry;
    throw CodecError::unsupportedFormat(std::string(rawValue(format)));
}

}  // namespace mirelo::codecs
