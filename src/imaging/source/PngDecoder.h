// Decodes one still PNG stream with libpng into a premultiplied RGBA (or grey) bitmap.
#pragma once

#include "mirelo/imaging/Bitmap.h"

#include <optional>
#include <span>

namespace mirelo::imaging {

struct PngStill {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool hasAlpha = false;
    bool interlaced = false;
    std::optional<ByteString> icc;
    bool sRGBChunk = false;
    std::optional<std::pair<double, double>> pixelsPerMeter;
    std::optional<double> gamma;
    ByteString exif;
};

// Header facts without decoding pixels; absent when libpng rejects the header.
std::optional<PngStill> readPngInfo(std::span<const std::uint8_t> data);

// Decodes the image; forceRGBA keeps grey images in RGBA (for compositing animation frames).
// Throws CodecError::invalidInput for any libpng error, a size beyond the limits, or missing data.
Bitmap decodePng(std::span<const std::uint8_t> data, bool forceRGBA);

}  // namespace mirelo::imaging
