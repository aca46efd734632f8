// TIFF files in memory on libtiff: one page per frame, LZW with the horizontal predictor.
#pragma once

#include "mirelo/codecs/SystemImageWriter.h"

namespace mirelo::writers {

// Throws CodecError::encodingFailed ("destination creation", "finalize tiff").
ByteString writeTIFF(std::span<const SystemFrame> frames);

}  // namespace mirelo::writers
