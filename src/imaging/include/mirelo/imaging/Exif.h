// Our EXIF (TIFF-IFD) reader and writer: between a TIFF-structured block and the {TIFF}/{Exif}/{GPS} groups.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <optional>
#include <span>

namespace mirelo::exif {

// The "Exif\0\0" prefix of a JPEG APP1 segment that carries EXIF.
inline constexpr std::string_view app1Prefix{"Exif\0\0", 6};

// Parses a TIFF-structured block (starting "II*\0" or "MM\0*", optionally behind the APP1 prefix) into the
// {TIFF}, {Exif} and {GPS} groups, with the orientation also at the top level. Never throws; damaged
// parts are skipped.
PropertyMap read(std::span<const std::uint8_t> block);

// Writes the {TIFF}, {Exif} and {GPS} groups of properties (and the top-level orientation when the
// {TIFF} group has none) as a little-endian TIFF block. Keys it does not know are left out.
ByteString write(const PropertyMap& properties);

// The APP1 payload: the prefix followed by write(properties).
ByteString app1Payload(const PropertyMap& properties);

// The value bytes of one tag, as stored, in the directory at ifdOffset of a classic TIFF-structured block;
// absent when the directory or the tag is missing or runs past the end. Never throws.
std::optional<std::span<const std::uint8_t>> tagBytes(std::span<const std::uint8_t> block, std::uint64_t ifdOffset,
                                                      std::uint16_t tag);

// Fills a properties map from an EXIF block the way an image reader reports it.
void merge(PropertyMap& properties, std::span<const std::uint8_t> block);

}  // namespace mirelo::exif
