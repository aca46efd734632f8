// The one place that decides how an image reaches its target: drawn from SVG, through the document
// path on the whole source, or through the target's own frame encoder; the back ends come from the table.
#include "mirelo/codecs/ImageCodec.h"

#include "CodecTable.h"
#include "mirelo/codecs/DocumentCodec.h"
#include "mirelo/codecs/DocumentFrames.h"

#include <utility>

namespace mirelo {
namespace {

// The targets that can hold more than one frame, or that are written from the whole source.
bool takesWholeSource(ImageFormat format) {
    // With the present table this is true for APNG, GIF and TIFF through holdsFrames, and for JPEG
    // XL and SVG through encodeSource.
    const codecs::CodecBackend& backend = codecs::backend(format);
    return backend.holdsFrames || backend.encodeSource;
}

// Transparency survives a rasterised SVG unless the target has none.
bool takesMatteFromSVG(ImageFormat format) { return format == ImageFormat::jpeg || format == ImageFormat::heic; }

// Bytes given in the request win over those the image carries. The result only borrows them, so it
// must not outlive the request's source or the image. An empty span means that there is no source.
std::span<const std::uint8_t> wholeSource(const DecodedImage& image, const EncodeRequest& request) {
    if (!request.source.empty()) return request.source;
    if (image.originalData) return *image.originalData;
    return {};
}

// No source is set, so the short encode overloads can reach the document path only through the
// image's own originalData.
EncodeRequest frameRequest(ImageFormat format, Quality quality, bool keepMetadata, std::string_view matteHex) {
    return {.target = format, .quality = quality, .keepMetadata = keepMetadata, .matteHex = matteHex};
}

// The target's own writer of whole sources; else a still source or one the target can hold, optimised whole
// when it stays in its format at its size and re-encoded frame by frame otherwise.
ByteString encodeDocument(const DecodedImage& image, std::span<const std::uint8_t> source,
                          const EncodeRequest& request) {
    const codecs::CodecBackend& backend = codecs::backend(request.target);
    // Comes before the frame count test, so a format with its own source writer judges the number
    // of frames itself.
    if (backend.encodeSource) return backend.encodeSource(image, source, request);
    // A three-frame GIF bound for JPEG stops here, since JPEG holds one frame. The same GIF bound
    // for TIFF goes on.
    if (image.frameCount != 1 && !backend.holdsFrames) throw CodecError::unsupportedFrames();
    // optimizeUnresized takes no size from this function, so both conditions are needed: a GIF to
    // GIF with a resize must go to reencodeFrames, or the resize would be lost.
    if (backend.optimizeUnresized && image.format == request.target && request.resize.mode == ResizeMode::original)
        return backend.optimizeUnresized(image, source, request);
    const CancellationFlag nobodyCancels;
    const CancellationFlag& cancellation = request.cancellation ? *request.cancellation : nobodyCancels;
    return documents::reencodeFrames({image, source, request.target, request.resize, request.fit,
                                      request.allowUpscale, request.quality, request.keepMetadata, cancellation});
}

ByteString encodeRasterised(const DecodedImage& image, const EncodeRequest& request) {
    const SVGRaster raster = ImageCodec::rasterize(image, request);
    EncodeRequest drawn = request;
    // The pixels now come from the drawing, so an original PNG in the request no longer describes
    // them.
    drawn.originalPNG.reset();
    // Calls encodeFrame and not encode: the request may still carry the SVG bytes as its source,
    // and encode could send them down the document path. The resize was applied while drawing, and
    // the frame encoders do not apply it again.
    return ImageCodec::encodeFrame(raster.image, drawn);
}

}  // namespace

// The SVG test must come first, or an SVG bound for JPEG XL would take the document path, since
// that target takes whole sources. With the source at hand, a still PNG to TIFF gives document and
// a still PNG to JPEG gives frame.
ImageCodec::EncodePath ImageCodec::encodePath(const DecodedImage& image, const EncodeRequest& request) {
    if (image.format == ImageFormat::svg && request.target != ImageFormat::svg) return EncodePath::rasterise;
    const bool whole = !wholeSource(image, request).empty();
    // Without source bytes an image of several frames falls through to the frame path, where
    // encodeFrame refuses it.
    if (whole && (takesWholeSource(request.target) || image.frameCount >= 2)) return EncodePath::document;
    return EncodePath::frame;
}

// The drawing is made from the SVG bytes and not from the decoded pixels, so missing bytes are an
// error. The matte stays unset for targets that can keep transparency.
SVGRaster ImageCodec::rasterize(const DecodedImage& image, const EncodeRequest& request) {
    const std::span<const std::uint8_t> source = wholeSource(image, request);
    if (source.empty()) throw CodecError::invalidInput();
    std::optional<std::string> matte;
    if (takesMatteFromSVG(request.target)) matte = std::string(request.matteHex);
    return SVGCodec::rasterize(source, request.resize, request.fit, request.allowUpscale, matte);
}

ByteString ImageCodec::encodeFrame(const DecodedImage& image, const EncodeRequest& request) {
    if (image.frameCount != 1) throw CodecError::unsupportedFrames();
    return codecs::backend(request.target).encode(image, request);
}

// When the row has encodeConsuming, the caller must treat the image as used up afterwards;
// otherwise it is only read.
ByteString ImageCodec::encodeFrame(DecodedImage&& image, const EncodeRequest& request) {
    if (image.frameCount != 1) throw CodecError::unsupportedFrames();
    const codecs::CodecBackend& backend = codecs::backend(request.target);
    if (backend.encodeConsuming) return backend.encodeConsuming(std::move(image), request);
    return backend.encode(image, request);
}

ByteString ImageCodec::encode(const DecodedImage& image, const EncodeRequest& request) {
    switch (encodePath(image, request)) {
        case EncodePath::rasterise: return encodeRasterised(image, request);
        case EncodePath::document: return encodeDocument(image, wholeSource(image, request), request);
        case EncodePath::frame: break;
    }
    return encodeFrame(image, request);
}

// The path is chosen before anything is moved, as encodePath reads the image. as_const selects the
// const overload; passing std::move(image) there would call this function again without end.
ByteString ImageCodec::encode(DecodedImage&& image, const EncodeRequest& request) {
    if (encodePath(image, request) == EncodePath::frame) return encodeFrame(std::move(image), request);
    return encode(std::as_const(image), request);
}

ByteString ImageCodec::encode(const DecodedImage& image, ImageFormat format, Quality quality, bool keepMetadata,
                              std::string_view matteHex) {
    return encode(image, frameRequest(format, quality, keepMetadata, matteHex));
}

ByteString ImageCodec::encode(DecodedImage&& image, ImageFormat format, Quality quality, bool keepMetadata,
                              std::string_view matteHex) {
    return encode(std::move(image), frameRequest(format, quality, keepMetadata, matteHex));
}

// Skips encodePath, so the caller has already settled on the document path. The request holds only
// the address of the caller's flag, which is enough because it lives no longer than this call.
ByteString DocumentCodec::encode(const DecodedImage& image, std::span<const std::uint8_t> data, ImageFormat format,
                                 const ResizeSpec& resize, ResizeFit fit, bool allowUpscale, Quality quality,
                                 bool keepMetadata, const CancellationFlag& cancellation) {
    const EncodeRequest request{.target = format, .quality = quality, .keepMetadata = keepMetadata, .resize = resize,
                                .fit = fit, .allowUpscale = allowUpscale, .source = data, .cancellation = &cancellation};
    return encodeDocument(image, data, request);
}

}  // namespace mirelo
