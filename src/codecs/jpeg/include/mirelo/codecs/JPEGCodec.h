// JPEG outputs of decoded images: upright, flattened on the matte, profile always embedded, EXIF when kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "mirelo/core/Format.h"
#include "mirelo/imaging/DecodedImage.h"

namespace mirelo {

class JPEGCodec {
public:
    JPEGCodec() = delete;

    // encoderQuality (0-100) replaces the level's quality when given. Throws CodecError::encodingFailed:
    // "jpegli quality", "jpegli RGB context", "jpegli status N", "JPEG metadata copy"; errors of the
    // orientation step pass through.
    static ByteString encode(const DecodedImage& image, Quality quality, bool keepMetadata, std::string_view matteHex,
                             std::optional<std::int64_t> encoderQuality = std::nullopt);
    // The same, consuming the image so that its pixels are reused or freed before the encoder runs.
    static ByteString encode(DecodedImage&& image, Quality quality, bool keepMetadata, std::string_view matteHex,
                             std::optional<std::int64_t> encoderQuality = std::nullopt);

    // The JPEG with the properties' TIFF, EXIF and GPS groups written into an EXIF APP1 segment; resolution
    // from the DPI entries, orientation 1 and the given pixel size. A carried XMP packet follows in its own
    // APP1 and carried IPTC records in an APP13, both updated for the upright, sized output; either is left
    // out when it does not fit one segment. The compressed data are not touched.
    static ByteString withMetadata(std::span<const std::uint8_t> jpeg, const PropertyMap& properties,
                                   std::int64_t width, std::int64_t height);
};

}  // namespace mirelo
