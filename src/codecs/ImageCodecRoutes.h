// The codecs that decode AVIF, JPEG XL and SVG on their own; the one place where ImageCodec reaches them.
#pragma once

#include "mirelo/imaging/DecodedImage.h"

#include <span>

namespace mirelo::routes {

bool isAVIF(std::span<const std::uint8_t> data);
bool isJXL(std::span<const std::uint8_t> data);
bool isSVG(std::span<const std::uint8_t> data);

DecodedImage decodeAVIF(std::span<const std::uint8_t> data);
DecodedImage decodeJXL(std::span<const std::uint8_t> data);
DecodedImage decodeSVG(std::span<const std::uint8_t> data);

}  // namespace mirelo::routes
