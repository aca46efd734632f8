// ICC profiles made with lcms2 for tests that need a colour space other than sRGB.
#pragma once

#include <cstdint>
#include <vector>

namespace mirelo::testing {

// Chromaticities of an RGB space's primaries and white point (CIE xy).
struct Primaries {
    double redX, redY, greenX, greenY, blueX, blueY;
    double whiteX = 0.3127, whiteY = 0.3290;
};

// The primaries of the Adobe RGB (1998) space, whose green is far more saturated than sRGB's.
inline constexpr Primaries adobeRGBPrimaries{0.64, 0.33, 0.21, 0.71, 0.15, 0.06};

// An RGB profile with the given primaries and one pure gamma curve for all three channels.
std::vector<std::uint8_t> rgbProfile(const Primaries& primaries, double gamma);
// A grey profile on the D50 white with a pure gamma curve.
std::vector<std::uint8_t> greyProfile(double gamma);

}  // namespace mirelo::testing
