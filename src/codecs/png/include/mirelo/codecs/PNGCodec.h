// The PNG output path: a complete PNG (the caller's, trimmed, or one written from the frame) through the optimiser.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <optional>
#include <span>

namespace mirelo {

class PNGCodec {
public:
    PNGCodec() = delete;

    // Every PNG and APNG output. With originalPNG the given file is optimised (trimmed to the allow-list of
    // chunks unless keepMetadata); otherwise the upright frame is written as a PNG first. An sRGB image gets
    // an "sRGB" chunk when the result stays at least 13 bytes below the optimiser's input. Never larger than
    // the optimiser's input. Throws CodecError: unsupportedFrames (several frames, no originalPNG),
    // invalidInput (a trimmed chunk runs past the end), encodingFailed ("PNG destination", "PNG encode",
    // "PNG optimization"), and the orientation step's errors.
    static ByteString encodePNG(const DecodedImage& image, Quality quality, bool keepMetadata,
                                std::optional<std::span<const std::uint8_t>> originalPNG = std::nullopt);
};

}  // namespace mirelo
