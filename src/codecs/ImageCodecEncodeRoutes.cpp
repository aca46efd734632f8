// The one place where encoding reaches the PNG output path and the multi-frame document encoder. Each route
// fails with "No encoder available" while its codec is not part of the build.
#include "mirelo/codecs/ImageCodecEncode.h"

#if __has_include("mirelo/codecs/PNGCodec.h")
#include "mirelo/codecs/PNGCodec.h"
#define MIRELO_ENCODE_PNG 1
#endif
#if __has_include("mirelo/codecs/DocumentCodec.h")
#include "mirelo/codecs/DocumentCodec.h"
#define MIRELO_ENCODE_DOCUMENT 1
#endif

namespace mirelo::EncodeRoutes {

ByteString png(const DecodedImage& image, Quality quality, bool keepMetadata,
               std::optional<std::span<const std::uint8_t>> originalPNG) {
#ifdef MIRELO_ENCODE_PNG
    return PNGCodec::encodePNG(image, quality, keepMetadata, originalPNG);
#else
    throw CodecError::unsupportedFormat("png");
#endif
}

ByteString document(const DecodedImage& image, std::span<const std::uint8_t> data, ImageFormat format,
                    const ResizeSpec& resize, ResizeFit fit, bool allowUpscale, Quality quality, bool keepMetadata,
                    const CancellationFlag& cancellation) {
#ifdef MIRELO_ENCODE_DOCUMENT
    return DocumentCodec::encode(image, data, format, resize, fit, allowUpscale, quality, keepMetadata, cancellation);
#else
    throw CodecError::unsupportedFormat(std::string(rawValue(format)));
#endif
}

}  // namespace mirelo::EncodeRoutes
