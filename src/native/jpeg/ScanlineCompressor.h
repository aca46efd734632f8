// The whole-encoder path: the library itself quantises and codes the rows (jpegli links here).
#pragma once

#include <vector>

#include "JpegCompressor.h"

namespace mirelo::native::jpeg {

bool compressScanlines(const CompressRequest& request, std::vector<std::uint8_t>& stream);

}  // namespace mirelo::native::jpeg
