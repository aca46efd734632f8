// HEIC files on libheif's HEVC encoder.
#pragma once

#include "mirelo/codecs/SystemImageWriter.h"

namespace mirelo::writers {

bool canWriteHEIC();
// The first frame is the primary image. Throws CodecError::encodingFailed.
ByteString writeHEIC(std::span<const SystemFrame> frames, std::optional<double> lossyQuality);

}  // namespace mirelo::writers
