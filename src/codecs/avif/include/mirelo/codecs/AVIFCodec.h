// AVIF read and written by the system itself: probe, decode to one frame, encode at a quality level.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <span>

namespace mirelo {

class AVIFCodec {
public:
    AVIFCodec() = delete;

    // libavif's compatible-file-type probe; empty data is not AVIF.
    static bool isAVIF(std::span<const std::uint8_t> data);

    // A single still image as premultiplied RGBA8 in its embedded profile's space (sRGB when it has none or
    // the profile is not RGB). Sequences, damaged data and images beyond the pixel limits throw
    // CodecError::invalidInput.
    static DecodedImage decode(std::span<const std::uint8_t> data);

    // What decode establishes, without making the bitmap: the data is one still within the pixel limits whose
    // AV1 planes decode. Throws CodecError::invalidInput (or tooLarge) where decode would.
    static void checkDecodes(std::span<const std::uint8_t> data);

    // The image upright, in its own RGB space (sRGB otherwise) with that space's profile, and with EXIF and
    // XMP only when keepMetadata is set. Throws CodecError::encodingFailed ("libavif", or the drawing step's).
    static ByteString encode(const DecodedImage& image, Quality quality, bool keepMetadata);
};

}  // namespace mirelo
