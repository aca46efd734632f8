// The progressive scan scripts the encoder tries on each image, keeping the one that writes smallest.
#pragma once

#include <span>
#include <vector>

#include "JpegBackend.h"

namespace mirelo::native::jpeg {

// Each script covers every coefficient of the three components; all are valid for 4:4:4 and 4:2:0.
const std::vector<std::span<const jpeg_scan_info>>& progressiveScripts();

}  // namespace mirelo::native::jpeg
