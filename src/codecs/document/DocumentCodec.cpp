// DocumentCodec.encode: the routing of multi-frame and container sources to their codecs and writers.
#include "mirelo/codecs/DocumentCodec.h"

#include "FrameReencoding.h"
#include "GIFOptimize.h"
#include "mirelo/codecs/JXLCodec.h"
#include "mirelo/codecs/JXLPixelEncoder.h"
#include "mirelo/codecs/PNGCodec.h"
#include "mirelo/codecs/SVGCodec.h"
#include "mirelo/core/ResizeGeometry.h"
#include "mirelo/imaging/ImageProcessor.h"

namespace mirelo {
namespace {

// Picks the encoding path for a document from its source format, target format and resize mode.
// JPEG XL and SVG targets branch off first to their own codecs. For the rest, several frames need
// a target that can hold them; an unresized APNG or GIF kept in its format is optimised from its
// original bytes, and what remains is re-encoded frame by frame.
bool multiFrameTarget(ImageFormat format) {
    return format == ImageFormat::apng || format == ImageFormat::gif || format == ImageFormat::tiff;
}

ByteString encodeJXL(const DecodedImage& image, std::span<const std::uint8_t> data, const ResizeSpec& resize,
                     ResizeFit fit, bool allowUpscale, Quality quality, bool keepMetadata,
                     const CancellationFlag& cancellation) {
    if (image.format == ImageFormat::jxl) {
        // A JPEG XL source goes to its codec as bytes, with no decoded frames passed along. This
        // callback works out the canvas and drawing rectangle from the dimensions the codec gives
        // it. It captures by reference, so it must not outlive this call.
        const JXLGeometry geometry = [&](std::int64_t width, std::int64_t height) {
            const ResizeGeometry g = mirelo::geometry(resize, width, height, fit, allowUpscale);
            return JXLCanvas{g.width, g.height, Rect{g.drawRect.x, g.drawRect.y, g.drawRect.width, g.drawRect.height}};
        };
        return JXLCodec::encode(data, quality, keepMetadata, resize, geometry);
    }
    // Other sources are encoded from pixels, with each frame handed in here resized by the same
    // rules.
    const JXLFrameResizer resizeFrame = [&](const DecodedImage& frame) {
        return ImageProcessor::resize(frame, resize, fit, allowUpscale).image.image;
    };
    return JXLPixelEncoder::encode(image, data, quality, keepMetadata, resize, fit, resizeFrame, cancellation);
}

}  // namespace

ByteString DocumentCodec::encode(const DecodedImage& image, std::span<const std::uint8_t> data, ImageFormat format,
                                 const ResizeSpec& resize, ResizeFit fit, bool allowUpscale, Quality quality,
                                 bool keepMetadata, const CancellationFlag& cancellation) {
    const bool unresized = resize.mode == ResizeMode::original;
    if (format == ImageFormat::jxl)
        return encodeJXL(image, data, resize, fit, allowUpscale, quality, keepMetadata, cancellation);
    if (format == ImageFormat::svg) {
        // SVG output only rewrites SVG input; pixels are not turned into vectors.
        if (image.format != ImageFormat::svg) throw CodecError::unsupportedFormat("SVG");
        return SVGCodec::optimize(data, resize, fit, allowUpscale, keepMetadata);
    }
    // A 12-frame GIF going to a still format stops here, while one going to TIFF passes. JPEG XL
    // and SVG have already returned and are not held to this.
    if (image.frameCount != 1 && !multiFrameTarget(format)) throw CodecError::unsupportedFrames();
    // A resized APNG does not qualify, as its frames have to be redrawn.
    if (format == ImageFormat::apng && image.format == ImageFormat::apng && unresized)
        return PNGCodec::encodePNG(image, quality, keepMetadata, data);
    if (format == ImageFormat::gif && image.format == ImageFormat::gif && unresized)
        return documents::optimizeGIF(data, quality, keepMetadata);
    return documents::reencodeFrames({image, data, format, resize, fit, allowUpscale, quality, keepMetadata, cancellation});
}

}  // namespace mirelo
