// IPTC-IIM records: found in and wrapped as Photoshop image resources, with the orientation record kept true.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace mirelo::iptc {

// The signature that opens a JPEG APP13 segment of Photoshop image resources, with its terminating NUL.
inline constexpr std::string_view app13Prefix{"Photoshop 3.0\0", 14};

// The IPTC-NAA resource (0x0404) of a run of "8BIM" image resources, or absent. Never throws; a damaged
// resource ends the walk.
std::optional<ByteString> fromImageResources(std::span<const std::uint8_t> resources);

// An APP13 payload (prefix included) holding only the IPTC-NAA resource; empty when it would not fit one
// segment.
ByteString app13Payload(std::span<const std::uint8_t> records);

// The records with 2:131 (image orientation) set to "P", "L" or "S" for a picture shown width × height,
// where the records hold it. A record that runs past the end stops the rewrite; the bytes stay as read.
ByteString withShownSize(std::span<const std::uint8_t> records, std::int64_t width, std::int64_t height);

// The records carried in the properties, updated for the shown size; absent when none.
std::optional<ByteString> carriedRecords(const PropertyMap& properties, std::int64_t width, std::int64_t height);

}  // namespace mirelo::iptc
