// The computed orientation of a decoded frame.
#include "mirelo/imaging/DecodedImage.h"

#include <cmath>

namespace mirelo {

std::int64_t DecodedImage::orientation() const {
    auto value = numberAt(properties, property::orientation);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > 9.0e18) return 1;
    return static_cast<std::int64_t>(*value);
}

}  // namespace mirelo
