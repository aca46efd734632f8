// Lossless reductions of a decoded PNG image: fewer channels, a palette, or a lower bit depth.
#pragma once

#include <optional>

#include "RawImage.h"

namespace mirelo::pngcore {

// An image in its new form with the PLTE and tRNS payloads it needs (empty when none).
struct ReducedImage {
    RawImage image;
    Bytes palette;
    Bytes transparency;
};

struct ReductionLimits {
    bool allowBitDepthReduction = true;
    bool allowGreyConversion = true;  // off when an ICC profile describes colour data
    bool allowPalette = true;         // off when an ICC profile describes grey data: a palette is colour
};

// The smallest exact form of `image`, or nothing when no reduction applies. 16-bit images are never
// reduced. Pixels (including the colour of transparent pixels) stay identical after expansion.
std::optional<ReducedImage> reduceLosslessly(const RawImage& image, ByteView palette, ByteView transparency,
                                             ReductionLimits limits);

}  // namespace mirelo::pngcore
