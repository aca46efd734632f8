// The one place where encoding reaches codecs that are not part of the build yet. Each route fails with
// "No encoder available" until its codec's header is here; wire the call in beside its check.
#include "mirelo/codecs/ImageCodecEncode.h"

namespace mirelo::EncodeRoutes {

ByteString png(const DecodedImage& image, Quality quality, bool keepMetadata,
               std::optional<std::span<const std::uint8_t>> originalPNG) {
    // Wire ImageCodec.encodePNG (the PNG output path over mirl_png_compress) here.
    throw CodecError::unsupportedFormat("png");
}

ByteString document(const DecodedImage& image, std::span<const std::uint8_t> data, ImageFormat format,
                    const ResizeSpec& resize, ResizeFit fit, bool allowUpscale, Quality quality, bool keepMetadata,
                    const CancellationFlag& cancellation) {
    // Wire DocumentCodec.encode (APNG, GIF, TIFF pages, JPEG XL and SVG documents) here.
    throw CodecError::unsupportedFormat(std::string(rawValue(format)));
}

}  // namespace mirelo::EncodeRoutes
