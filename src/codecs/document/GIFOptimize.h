// The GIF optimiser call of the document codec.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Properties.h"

#include <span>

namespace mirelo::documents {

// The GIF rewritten by mirl_gif_compress, or the input itself when the rewrite is larger (with keepMetadata:
// not smaller). Throws CodecError::invalidInput when the optimiser fails.
ByteString optimizeGIF(std::span<const std::uint8_t> gif, Quality quality, bool keepMetadata);

}  // namespace mirelo::documents
