// Serialises the metadata groups of a property dictionary as an XMP packet.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mirelo::xmp {

// An XMP packet of the {TIFF}, {Exif} and {GPS} groups; keys that have no XMP property are dropped.
// Empty when nothing could be mapped.
std::string serialize(const PropertyMap& properties);

// What an output's XMP says about its own pixels: the orientation it is written with and its stored size.
struct ImageFields {
    std::int64_t orientation = 1;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The packet with tiff:Orientation, exif:PixelXDimension, exif:PixelYDimension, tiff:ImageWidth and
// tiff:ImageLength set to the fields, each only where the packet has it (as an attribute or a simple
// element); everything else stays byte for byte.
std::string withImageFields(std::string_view packet, const ImageFields& fields);

// The source's own packet carried in the properties, with its image fields rewritten; empty when none.
std::string carriedPacket(const PropertyMap& properties, const ImageFields& fields);

// Keeps a packet read from a source file under property::xmpPacket (trailing NULs dropped; nothing when empty).
void store(PropertyMap& properties, std::span<const std::uint8_t> packet);

// The signature that opens a JPEG APP1 segment holding XMP, with its terminating NUL.
inline constexpr std::string_view app1Prefix{"http://ns.adobe.com/xap/1.0/\0", 29};

// The carried packet when there is one, else serialize(properties).
std::string outputPacket(const PropertyMap& properties, const ImageFields& fields);

}  // namespace mirelo::xmp
