// Frame delays and loop counts of a multi-frame source, as the JPEG XL animation header wants them.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Properties.h"

#include <cstdint>

namespace mirelo::jxl {

// The frame's delay in seconds: its GIF group, or without one its PNG group, unclamped delay before
// delay; 0.1 when neither gives a number.
double frameDelaySeconds(const PropertyMap& frameProperties);

// Seconds to whole milliseconds, halves away from zero, within 1 … 4,294,967,295.
std::uint32_t delayMilliseconds(double seconds);

// 1 for TIFF; the GIF or APNG loop count of the file otherwise, within 0 … 4,294,967,295 (0 = forever).
std::uint32_t loopCount(ImageFormat format, const PropertyMap& fileProperties);

}  // namespace mirelo::jxl
