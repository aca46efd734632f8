// The orientation and RGBA helpers that the encoders and the resizer share.
#include "mirelo/codecs/ImageCodec.h"

#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Normalize.h"
#include "mirelo/imaging/Orientation.h"

namespace mirelo {

// Turns images upright and flattens bitmaps to packed bytes, working on a copy or on a new canvas
// so that a caller's borrowed pixels stay as they were.
DecodedImage ImageCodec::normalized(DecodedImage image) {
    return normalizedImage(std::move(image));
}

ImageCodec::OrientedPixels ImageCodec::orient(std::span<const std::uint8_t> pixels, std::int64_t width,
                                              std::int64_t height, std::int64_t orientation) {
    // With nothing to turn, the bytes are copied as given, without checking their count against
    // the size.
    if (!isTransformingOrientation(orientation) || width < 1 || height < 1) {
        return {ByteString(pixels.begin(), pixels.end()), width, height};
    }
    // A buffer shorter than its rows claim is never read past its end.
    const auto rowBytes = static_cast<std::size_t>(width) * 4;
    // Dividing avoids an overflowing product: at width 10, 399 bytes hold only 9 whole rows of 40,
    // so a height of 10 throws.
    if (pixels.size() / rowBytes < static_cast<std::size_t>(height)) throw CodecError::invalidSize();
    const auto size = orientedSize(width, height, orientation);
    return {orientPixels(pixels, width, height, 4, rowBytes, orientation), size.width, size.height};
}

ByteString ImageCodec::rgba(const Bitmap& image, bool whiteBackground, const std::optional<ColorSpace>& colorSpace) {
    try {
        const ColorSpace space = colorSpace.value_or(ColorSpace::sRGB());
        Bitmap canvas(image.width(), image.height(), PixelLayout::rgba8Premultiplied, space);
        // The white must be laid down before the image, or it would cover it.
        if (whiteBackground) fill(canvas, RGBAColor{1, 1, 1, 1});
        drawOver(canvas, image);
        return canvas.releasePixels();
    } catch (const CodecError&) {
        // The cause is dropped here: a failure to make the canvas and one to draw look the same to
        // the caller.
        throw CodecError::encodingFailed("RGBA context");
    }
}

}  // namespace mirelo
