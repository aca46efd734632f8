// The one table of format back ends, and the adapters that give each family's encoder the request's shape.
#include "CodecTable.h"

#include "mirelo/codecs/AVIFCodec.h"
#include "mirelo/codecs/DocumentFrames.h"
#include "mirelo/codecs/JPEGCodec.h"
#include "mirelo/codecs/JXLCodec.h"
#include "mirelo/codecs/JXLPixelEncoder.h"
#include "mirelo/codecs/PDFCodec.h"
#include "mirelo/codecs/PNGCodec.h"
#include "mirelo/codecs/SVGCodec.h"
#include "mirelo/codecs/SystemImageWriter.h"
#include "mirelo/codecs/WebPCodec.h"
#include "mirelo/core/ResizeGeometry.h"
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
    // Each size test stands before the read it guards. An input of one byte fails both and gives
    // false without a byte being read.
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x0A) return true;
    return data.size() >= container.size() && std::memcmp(data.data(), container.data(), container.size()) == 0;
}

// The two JPEG adapters are the only ones in this table that hand the matte colour on to their
// encoder.
ByteString jpeg(const DecodedImage& image, const EncodeRequest& r) {
    return JPEGCodec::encode(image, r.quality, r.keepMetadata, r.matteHex);
}
// A named rvalue reference is an lvalue, so without std::move this would call the same overload as
// jpeg and the image could not be consumed.
ByteString jpegConsuming(DecodedImage&& image, const EncodeRequest& r) {
    return JPEGCodec::encode(std::move(image), r.quality, r.keepMetadata, r.matteHex);
}
// originalPNG must belong to the same pixels as the image, which is why the SVG route in the
// router clears it before a drawn image gets here.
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
    // The request's own resize, fit and upscale settings are ignored on purpose: a caller of the
    // frame path has already sized the image, and applying them here would resize it twice.
    const ResizeSpec resize;
    const CancellationFlag nobodyCancels;
    const JXLFrameResizer upright = [&](const DecodedImage& frame) {
        return ImageProcessor::resize(frame, resize, ResizeFit::cover, false).image.image;
    };
    return JXLPixelEncoder::encode(image, {}, r.quality, r.keepMetadata, resize, ResizeFit::cover, upright,
                                   nobodyCancels);
}

// Six rows of the table share this adapter, so the format comes from r.target and not from the
// function. It writes exactly one frame, whatever the format could hold.
ByteString systemWriter(const DecodedImage& image, const EncodeRequest& r) {
    // Asked before any properties are built, so a format the system cannot write fails early and
    // with its name in the error.
    if (!SystemImageWriter::canWrite(r.target)) throw CodecError::unsupportedFormat(std::string(rawValue(r.target)));
    const PropertyMap properties = outputProperties(image, r.keepMetadata);
    const SystemFrame frame{image.image, properties};
    return SystemImageWriter::write(r.target, std::span(&frame, 1), qualityParameter(r.quality, r.target));
}

// A JPEG XL source is transcoded onto the resize rule's canvas; any other source has its frames encoded.
ByteString jxlSource(const DecodedImage& image, std::span<const std::uint8_t> source, const EncodeRequest& r) {
    if (image.format == ImageFormat::jxl) {
        // The lambda hands back numbers only, the canvas size and the rectangle to draw into. It
        // applies the same geometry rule for whichever width and height the codec passes in.
        const JXLGeometry canvas = [&](std::int64_t width, std::int64_t height) {
            const ResizeGeometry g = geometry(r.resize, width, height, r.fit, r.allowUpscale);
            return JXLCanvas{g.width, g.height, g.drawRect};
        };
        return JXLCodec::encode(source, r.quality, r.keepMetadata, r.resize, canvas);
    }
    // Stands in when the request has no flag. Both sides of the conditional below are lvalues of
    // one type, so the encoder gets the caller's own flag and not a copy, and a later cancel can
    // be seen during the work.
    const CancellationFlag nobodyCancels;
    const JXLFrameResizer resizeFrame = [&](const DecodedImage& frame) {
        return ImageProcessor::resize(frame, r.resize, r.fit, r.allowUpscale).image.image;
    };
    return JXLPixelEncoder::encode(image, source, r.quality, r.keepMetadata, r.resize, r.fit, resizeFrame,
                                   r.cancellation ? *r.cancellation : nobodyCancels);
}

// Only an SVG source stays vector; the others have no SVG writer.
ByteString svgSource(const DecodedImage& image, std::span<const std::uint8_t> source, const EncodeRequest& r) {
    // A PNG source with an SVG target ends here with an error whenever its whole source is at
    // hand, because the SVG row has an encodeSource and that is tried before anything else.
    if (image.format != ImageFormat::svg) throw CodecError::unsupportedFormat("SVG");
    return SVGCodec::optimize(source, r.resize, r.fit, r.allowUpscale, r.keepMetadata);
}

// Here the source bytes take the place that r.originalPNG has in the plain PNG adapter.
ByteString apngUnresized(const DecodedImage& image, std::span<const std::uint8_t> source, const EncodeRequest& r) {
    return PNGCodec::encodePNG(image, r.quality, r.keepMetadata, source);
}
// Works from the source bytes alone; the decoded first frame is there only to fit the shared
// function type.
ByteString gifUnresized(const DecodedImage&, std::span<const std::uint8_t> source, const EncodeRequest& r) {
    return documents::optimizeGIF(source, r.quality, r.keepMetadata);
}

// Row order matters, as detection takes the first sniffer that says yes. PDF has a sniffer but no
// decoder, so it is named from its bytes here yet decoded through ImageSource. Each row must set
// encode, because encodeFrame calls it without a null test. The array size must match the rows: a
// spare entry would be value-initialised with a null encode. Designated initialisers must follow
// the field order of CodecBackend.
constexpr std::array<CodecBackend, 11> table{{
    {.format = ImageFormat::pdf, .sniff = PDFCodec::isPDF, .encode = systemWriter},
    {.format = ImageFormat::avif, .sniff = AVIFCodec::isAVIF, .decode = AVIFCodec::decode, .encode = avif},
    {.format = ImageFormat::jxl, .sniff = isJXL, .decode = JXLCodec::decode, .encode = jxl, .encodeSource = jxlSource},
    {.format = ImageFormat::svg, .sniff = SVGCodec::isSVG, .decode = SVGCodec::decode, .encode = systemWriter,
     .encodeSource = svgSource},
    {.format = ImageFormat::jpeg, .encode = jpeg, .encodeConsuming = jpegConsuming},
    {.format = ImageFormat::png, .encode = png},
    {.format = ImageFormat::webp, .encode = webp, .encodeConsuming = webpConsuming},
    {.format = ImageFormat::heic, .encode = systemWriter},
    {.format = ImageFormat::apng, .encode = systemWriter, .holdsFrames = true, .optimizeUnresized = apngUnresized},
    {.format = ImageFormat::gif, .encode = systemWriter, .holdsFrames = true, .optimizeUnresized = gifUnresized},
    {.format = ImageFormat::tiff, .encode = systemWriter, .holdsFrames = true},
}};

}  // namespace

// The table has static storage, so the span and the references from backend() stay valid for the
// whole run.
std::span<const CodecBackend> backends() { return table; }

const CodecBackend& backend(ImageFormat format) {
    for (const CodecBackend& entry : table)
        if (entry.format == format) return entry;
    throw CodecError::unsupportedFormat(std::string(rawValue(format)));
}

}  // namespace mirelo::codecs
