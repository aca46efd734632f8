// The raster codec operations: format detection, decoding into one frame, and the orientation and pixel helpers.
#pragma once

#include "mirelo/codecs/EncodeRequest.h"
#include "mirelo/codecs/SVGCodec.h"
#include "mirelo/core/Format.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/ColorSpace.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace mirelo {

class ImageCodec {
public:
    ImageCodec() = delete;

    // The detected format, or absent when the data is not recognised. Completeness is not tested.
    static std::optional<ImageFormat> inputFormat(std::span<const std::uint8_t> data);

    // The first frame, its properties, the format and frame count. Throws CodecError (invalidInput,
    // unsupportedFrames) or the AVIF, JPEG XL and SVG decoders' own errors.
    static DecodedImage decode(std::span<const std::uint8_t> data);

    // A PNG signature, at least one IDAT, and an empty IEND that every chunk length reaches.
    static bool completePNG(std::span<const std::uint8_t> data);

    // The image with its orientation applied to the pixels and reset to 1; unchanged for orientations
    // outside 2–8. Throws CodecError::encodingFailed.
    static DecodedImage normalized(DecodedImage image);

    struct OrientedPixels {
        ByteString pixels;
        std::int64_t width;
        std::int64_t height;
    };
    // Moves the 4-byte pixels of a width × height buffer under the orientation.
    static OrientedPixels orient(std::span<const std::uint8_t> pixels, std::int64_t width, std::int64_t height,
                                 std::int64_t orientation);

    // The image as premultiplied RGBA bytes in the given space (sRGB when none), optionally over opaque white.
    // Throws CodecError::encodingFailed("RGBA context").
    static ByteString rgba(const Bitmap& image, bool whiteBackground, const std::optional<ColorSpace>& colorSpace);

    // ---- Encoding (EncodeRouter.cpp, through the back-end table) ----

    // The three ways an image reaches its target: an SVG drawn to pixels, the document encoder on the whole
    // source (multi-frame targets and multi-frame sources, when the source bytes are known), or the target's
    // own single-frame encoder.
    enum class EncodePath { rasterise, document, frame };
    static EncodePath encodePath(const DecodedImage& image, const EncodeRequest& request);

    // The image as bytes of request.target along its path. Throws CodecError (invalidInput, unsupportedFrames,
    // unsupportedFormat, encodingFailed) or the called encoder's own errors, the cancellation error included.
    static ByteString encode(const DecodedImage& image, const EncodeRequest& request);
    // The same, consuming the image: the JPEG and WebP writers reuse or free its pixels before they encode.
    static ByteString encode(DecodedImage&& image, const EncodeRequest& request);

    // The image as it is (one frame) through request.target's own encoder. Throws CodecError
    // (unsupportedFrames, unsupportedFormat, encodingFailed) or the encoder's own errors.
    static ByteString encodeFrame(const DecodedImage& image, const EncodeRequest& request);
    static ByteString encodeFrame(DecodedImage&& image, const EncodeRequest& request);

    // The SVG source (request.source, else the image's originalData) drawn at the request's size, over the
    // matte when the target has no transparency. Throws CodecError::invalidInput without source bytes.
    static SVGRaster rasterize(const DecodedImage& image, const EncodeRequest& request);

    // The image at its size and without source bytes: encode with a request of these fields.
    static ByteString encode(const DecodedImage& image, ImageFormat format, Quality quality, bool keepMetadata,
                             std::string_view matteHex);
    static ByteString encode(DecodedImage&& image, ImageFormat format, Quality quality, bool keepMetadata,
                             std::string_view matteHex);

    // The property map a system writer receives (imaging's outputProperties).
    static PropertyMap outputProperties(const DecodedImage& image, bool keepMetadata);

    // The payload of the first EXIF APP1 segment of a JPEG ("Exif\0\0" onwards), or absent. Never throws.
    static std::optional<ByteString> exifAPP1(std::span<const std::uint8_t> jpeg);
};

// The animation test on PNG chunks: true when any chunk that fits is an "acTL".
namespace PNGChunks {
bool hasAnimation(std::span<const std::uint8_t> data);
}

}  // namespace mirelo
