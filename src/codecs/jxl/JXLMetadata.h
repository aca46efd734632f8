// The EXIF and XMP a JPEG XL written from pixels carries when metadata is kept.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <optional>

namespace mirelo::jxl {

// The TIFF-structured EXIF block (from its byte-order mark on) of the groups with orientation 1.
std::optional<ByteString> serializedEXIF(const PropertyMap& properties);

// The source's own XMP packet updated for the upright width × height canvas, else the packet of the groups,
// when anything maps.
std::optional<ByteString> serializedXMP(const PropertyMap& properties, std::int64_t width, std::int64_t height);

}  // namespace mirelo::jxl
