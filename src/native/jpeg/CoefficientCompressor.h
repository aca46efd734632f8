// Our own encoder: colour conversion, DCT, masking-driven trellis quantisation, then the library's coder.
#pragma once

#include <vector>

#include "EncoderTuning.h"
#include "JpegCompressor.h"

namespace mirelo::native::jpeg {

// Progressive output with the one scan script of ScanScripts.h; baseline writes one scan.
bool compressCoefficients(const CompressRequest& request, const EncoderTuning& tuning, std::vector<std::uint8_t>& stream);

}  // namespace mirelo::native::jpeg
