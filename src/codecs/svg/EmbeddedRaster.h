// Checks that an image embedded as a data: URL is a complete, decodable PNG, JPEG, GIF or WebP.
#pragma once

#include "mirelo/imaging/ImageSource.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace mirelo::svg {

// Every raster the sanitiser lets through stays within these bounds.
inline constexpr SizeLimits rasterLimits{65536, 67108864};

// `mediaType` is the lower-cased header before its first ";", e.g. "data:image/png". The bytes themselves
// decide the decoder (ImageSource::decodesWhole within rasterLimits); no frame is kept.
bool isAcceptableEmbeddedRaster(std::string_view mediaType, std::span<const std::uint8_t> data);

}  // namespace mirelo::svg
