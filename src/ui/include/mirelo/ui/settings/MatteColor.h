// The matte colour as the processing page shows and stores it: six hex digits to and from sRGB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirelo::ui::settings {

// Reads the stored text as a 32-bit hex number (optional sign, digits only); white when empty or
// malformed. Only the lowest 24 bits count.
std::uint32_t matteValue(std::string_view stored);

// Components in 0–1, possibly outside it for a wide-gamut colour: each is scaled by 255, rounded half
// away from zero and clamped to 0–255, so the text is always six digits naming the nearest sRGB colour.
std::string matteHex(double red, double green, double blue);

}  // namespace mirelo::ui::settings
