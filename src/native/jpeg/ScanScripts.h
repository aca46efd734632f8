// The progressive scan script the encoder writes every progressive image with.
#pragma once

#include <span>

#include "JpegBackend.h"

namespace mirelo::native::jpeg {

// Covers every coefficient of the three components; valid for 4:4:4 and 4:2:0.
std::span<const jpeg_scan_info> progressiveScript();

}  // namespace mirelo::native::jpeg
