// The EXIF and XMP a JPEG XL written from pixels carries when metadata is kept.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <optional>

namespace mirelo::jxl {

// The TIFF-structured EXIF block (from its byte-order mark on) of the groups with orientation 1.
std::optional<ByteString> serializedEXIF(const PropertyMap& properties);

// The XMP packet of the groups, when anything maps.
std::optional<ByteString> serializedXMP(const PropertyMap& properties);

}  // namespace mirelo::jxl
