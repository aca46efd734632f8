// ImageCodec.encode: routes one decoded image to the multi-frame, SVG, native or system writer.
#include "mirelo/codecs/ImageCodec.h"

#include "mirelo/codecs/AVIFCodec.h"
#include "mirelo/codecs/ImageCodecEncode.h"
#include "mirelo/codecs/JPEGCodec.h"
#include "mirelo/codecs/JXLPixelEncoder.h"
#include "mirelo/codecs/SVGCodec.h"
#include "mirelo/codecs/SystemImageWriter.h"
#include "mirelo/codecs/WebPCodec.h"
#include "mirelo/imaging/ImageProcessor.h"

#include <utility>

namespace mirelo {
namespace {

// Where the dispatcher calls an encoder that takes resize arguments: the image as it is.
constexpr ResizeFit defaultFit = ResizeFit::cover;
constexpr bool defaultUpscale = false;

// The source is passed empty, so the encoder has only this frame to work from. The lambda captures
// resize by reference, which holds because it is used within this call.
ByteString encodeJXL(const DecodedImage& image, Quality quality, bool keepMetadata) {
    const ResizeSpec resize;
    const CancellationFlag nobodyCancels;
    const JXLFrameResizer upright = [&](const DecodedImage& frame) {
        return ImageProcessor::resize(frame, resize, defaultFit, defaultUpscale).image.image;
    };
    return JXLPixelEncoder::encode(image, {}, quality, keepMetadata, resize, defaultFit, upright, nobodyCancels);
}

// Asks canWrite first, so an unsupported format fails with its name before the properties are
// made. The span covers the one local frame, so the file gets a single frame.
ByteString encodeWithSystemWriter(const DecodedImage& image, ImageFormat format, Quality quality, bool keepMetadata) {
    if (!SystemImageWriter::canWrite(format)) throw CodecError::unsupportedFormat(std::string(rawValue(format)));
    const PropertyMap properties = ImageCodec::outputProperties(image, keepMetadata);
    const SystemFrame frame{image.image, properties};
    return SystemImageWriter::write(format, std::span(&frame, 1), qualityParameter(quality, format));
}

}  // namespace

ByteString ImageCodec::encode(const DecodedImage& image, ImageFormat format, Quality quality, bool keepMetadata,
                              std::string_view matteHex) {
    // Has to stand before the frame count test: a GIF of three frames that kept its bytes can be
    // written as GIF whole, while the same image without them is refused further down.
    if (image.originalData && image.format == format) {
        const CancellationFlag nobodyCancels;
        return EncodeRoutes::document(image, *image.originalData, format, ResizeSpec{}, defaultFit, defaultUpscale,
                                      quality, keepMetadata, nobodyCancels);
    }
    // An SVG bound for SVG skips this block, so it is not drawn into pixels first.
    if (image.format == ImageFormat::svg && format != ImageFormat::svg) {
        // The drawing needs the SVG bytes; the decoded pixels alone are not used as a substitute.
        if (!image.originalData) throw CodecError::invalidInput();
        // Transparency survives unless the target has none.
        std::optional<std::string> matte;
        if (format == ImageFormat::jpeg || format == ImageFormat::heic) matte = std::string(matteHex);
        const SVGRaster raster = SVGCodec::rasterize(*image.originalData, ResizeSpec{}, defaultFit, defaultUpscale, matte);
        // Goes round once more with the drawn image, which then takes the raster route. This ends
        // after one step as long as the raster's own format is not SVG. The matte colour is handed
        // on, as the JPEG writer takes it too.
        return encode(raster.image, format, quality, keepMetadata, matteHex);
    }
    // From here on each writer gets exactly one frame, so a count of 0 is refused as well as 2.
    if (image.frameCount != 1) throw CodecError::unsupportedFrames();

    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a format is added.
    switch (format) {
        case ImageFormat::jpeg: return JPEGCodec::encode(image, quality, keepMetadata, matteHex);
        // No original PNG is known on this route, so none is offered to the encoder.
        case ImageFormat::png: return EncodeRoutes::png(image, quality, keepMetadata, std::nullopt);
        case ImageFormat::webp: return WebPCodec::encode(image, quality, keepMetadata);
        case ImageFormat::avif: return AVIFCodec::encode(image, quality, keepMetadata);
        case ImageFormat::jxl: return encodeJXL(image, quality, keepMetadata);
        // These six share the system writer, which decides through canWrite whether the format can
        // be written on this system.
        case ImageFormat::heic:
        case ImageFormat::apng:
        case ImageFormat::gif:
        case ImageFormat::tiff:
        case ImageFormat::svg:
        case ImageFormat::pdf: return encodeWithSystemWriter(image, format, quality, keepMetadata);
    }
    // Reached only by a value that is none of the cases above.
    throw CodecError::unsupportedFormat(std::string(rawValue(format)));
}

// The raster test repeats the early exits of the const overload, so a route added there before its
// switch must be added here too. A one-frame GIF with its bytes kept counts as raster for JPEG,
// and its pixels may be consumed; a JPEG that kept its bytes does not, and goes on as a document.
ByteString ImageCodec::encode(DecodedImage&& image, ImageFormat format, Quality quality, bool keepMetadata,
                              std::string_view matteHex) {
    // Only the single-frame raster routes of the JPEG and WebP writers; everything else reads the image.
    const bool raster = !(image.originalData && image.format == format) && image.format != ImageFormat::svg &&
                        image.frameCount == 1;
    if (raster && format == ImageFormat::jpeg) return JPEGCodec::encode(std::move(image), quality, keepMetadata, matteHex);
    if (raster && format == ImageFormat::webp) return WebPCodec::encode(std::move(image), quality, keepMetadata);
    // as_const picks the overload that only reads, so the image is still whole for the document
    // and SVG routes. A std::move here would call this function again without end.
    return encode(std::as_const(image), format, quality, keepMetadata, matteHex);
}

}  // namespace mirelo
