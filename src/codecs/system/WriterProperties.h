// What the system writers read from a property map: orientation, resolution, texts, and whether EXIF is due.
#pragma once

#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirelo::writers {

// The top-level orientation, else the TIFF group's; 1 when neither is a number from 1 to 8.
std::int64_t orientation(const PropertyMap& properties);

struct Resolution {
    double x = 72;
    double y = 72;
    // TIFF resolution unit: 2 inch, 3 centimetre.
    std::uint16_t unit = 2;
};
// The DPI entries, else the TIFF group's resolution; absent when neither gives positive numbers.
std::optional<Resolution> resolution(const PropertyMap& properties);

// The TIFF group's text entries that a TIFF file carries as tags of its own, as (tag, text) pairs.
std::vector<std::pair<std::uint32_t, std::string>> tiffTexts(const PropertyMap& properties);

// True when the map holds metadata beyond the orientation: an {Exif} or {GPS} group, or a {TIFF} entry
// other than the orientation. A bare orientation needs no EXIF block.
bool carriesEXIF(const PropertyMap& properties);

}  // namespace mirelo::writers
