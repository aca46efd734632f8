// WebP outputs of decoded images: upright, straight alpha, the working space's profile, EXIF when kept.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/DecodedImage.h"

namespace mirelo {

class WebPCodec {
public:
    WebPCodec() = delete;

    // Throws CodecError::encodingFailed ("RGBA context", "libwebp", "WebP mux", "WebP ICCP chunk",
    // "WebP EXIF chunk", "WebP assemble"); errors of the orientation step pass through.
    static ByteString encode(const DecodedImage& image, Quality quality, bool keepMetadata);
    // The same, consuming the image so that its pixels are reused or freed before the encoder runs.
    static ByteString encode(DecodedImage&& image, Quality quality, bool keepMetadata);
};

}  // namespace mirelo
