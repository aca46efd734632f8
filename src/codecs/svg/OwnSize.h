// The pixel size an SVG document declares for itself.
#pragma once

#include "mirelo/codecs/XMLDocument.h"

#include <cstdint>

namespace mirelo::svg {

struct PixelExtent {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// A rendered side (finite and above 0) rounded up to whole pixels.
std::int64_t wholePixels(double side);

// Measured on the root element alone (its attributes and namespaces, no content), so nothing the
// document references is loaded. The size is rounded up; throws CodecError::invalidInput when the
// renderer cannot read a positive finite size, CodecError::invalidSize for a side below 1 and
// CodecError::tooLarge beyond the raster limits.
PixelExtent ownPixelSize(const XMLDocument& document);

}  // namespace mirelo::svg
