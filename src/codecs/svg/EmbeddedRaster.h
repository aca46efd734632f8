// Checks that an image embedded as a data: URL is a complete, decodable PNG, JPEG, GIF or WebP.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mirelo::svg {

// Every raster the sanitiser lets through stays within these bounds.
struct RasterLimits {
    static constexpr std::int64_t maxSide = 65536;
    static constexpr std::int64_t maxPixels = 67108864;
    static bool allows(std::int64_t width, std::int64_t height) {
        return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
    }
};

// `mediaType` is the lower-cased header before its first ";", e.g. "data:image/png". The bytes themselves
// decide the decoder (ImageSource::decodesWhole within RasterLimits); no frame is kept.
bool isAcceptableEmbeddedRaster(std::string_view mediaType, std::span<const std::uint8_t> data);

}  // namespace mirelo::svg
