// A JPEG's metadata replaced without recompression: its EXIF APP1 segments swapped for a new one.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <span>

namespace mirelo {

class JPEGMetadataRemux {
public:
    JPEGMetadataRemux() = delete;

    // The JPEG with every EXIF APP1 segment removed and, when `exifPayload` is not empty, one APP1 holding
    // it (it must start with "Exif\0\0") placed after the leading JFIF APP0, or right after SOI. Every other
    // segment and the entropy-coded data are copied byte for byte. Throws CodecError::encodingFailed
    // ("JPEG metadata re-mux") for data that is not a JPEG up to its first scan, or a payload too long
    // for one segment.
    static ByteString withEXIF(std::span<const std::uint8_t> jpeg, std::span<const std::uint8_t> exifPayload);

    // withEXIF with the EXIF block written from the properties' {TIFF}, {Exif} and {GPS} groups.
    static ByteString withProperties(std::span<const std::uint8_t> jpeg, const PropertyMap& properties);
};

}  // namespace mirelo
