// Serialises the metadata groups of a property dictionary as an XMP packet.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <string>

namespace mirelo::xmp {

// An XMP packet of the {TIFF}, {Exif} and {GPS} groups; keys that have no XMP property are dropped.
// Empty when nothing could be mapped.
std::string serialize(const PropertyMap& properties);

}  // namespace mirelo::xmp
