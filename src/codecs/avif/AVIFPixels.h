// Pixel conversions between the codec's premultiplied bitmaps and the straight RGBA of libavif.
#pragma once

#include "mirelo/imaging/Bitmap.h"

#include <cstdint>
#include <span>

namespace mirelo::avif {

// Tightly packed premultiplied RGBA8 from straight rows `rowBytes` apart.
ByteString premultipliedCopy(std::span<const std::uint8_t> straight, std::uint32_t width, std::uint32_t height,
                             std::uint32_t rowBytes);

// Whether any pixel of tightly packed RGBA is not fully opaque.
bool hasTranslucency(std::span<const std::uint8_t> rgba);

// Whether the bitmap's own rows already are the straight RGBA8 of `space` that straightRGBA would draw:
// RGBX or premultiplied RGBA8 in that very space with every fourth byte 255.
bool rowsAreStraightRGBA(const Bitmap& image, const ColorSpace& space);

// The bitmap drawn as straight RGBA8 in `space`, width × 4 bytes per row.
ByteString straightRGBA(const Bitmap& image, const ColorSpace& space);

// Premultiplied to straight in place: c = min(255, (c × 255 + a / 2) / a) for alpha 1–254.
void unpremultiply(std::span<std::uint8_t> rgba);

}  // namespace mirelo::avif
