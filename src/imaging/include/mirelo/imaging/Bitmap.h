// An in-memory raster: RGBA8 or RGBA16 premultiplied, RGBX, or grey, in a colour space.
#pragma once

#include "mirelo/core/ResizeGeometry.h"
#include "mirelo/imaging/ColorSpace.h"
#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <span>

namespace mirelo {

enum class PixelLayout {
    rgba8Premultiplied,   // bytes R, G, B, A
    rgba16Premultiplied,  // native little-endian 16-bit R, G, B, A
    rgbx8,                // bytes R, G, B and an ignored byte
    grey8,                // one byte per pixel, no alpha
};

std::size_t bytesPerPixel(PixelLayout layout);
std::size_t bitsPerComponent(PixelLayout layout);
bool hasAlpha(PixelLayout layout);

// A rectangle in pixels: the resize geometry's drawing rectangle, under the name the raster code uses.
using Rect = DrawRect;

// Largest rasters this system makes: 268,435,456 pixels (16,384 × 16,384, 1 GiB of RGBA8), and for a size
// read from a file also sides up to 65,535 (the most a GIF or JPEG header holds). A canvas has no side limit of its
// own: a resize rule's box or a format's pixel bound shapes it. How many such images are in memory at
// once is the scheduler's memory budget's decision, not these limits'.
struct PixelLimits {
    static constexpr std::int64_t maxSide = 65535;
    static constexpr std::int64_t maxPixels = 268435456;
    static bool allowsCanvas(std::int64_t width, std::int64_t height) {
        return width >= 1 && height >= 1 && width <= maxPixels / height;
    }
    // A size read from a file that needs no bound of its format's own.
    static bool allows(std::int64_t width, std::int64_t height) {
        return allowsCanvas(width, height) && width <= maxSide && height <= maxSide;
    }
};

// Checks a size read from a file header before anything is allocated from it, or an image about to
// be written in a format with its own bounds: a side below 1 is CodecError::invalidInput, a size beyond
// PixelLimits (or the format's own `maxSide` and `maxPixels`, which replace them) is
// CodecError::tooLarge naming it.
void checkImageSize(std::int64_t width, std::int64_t height, std::int64_t maxSide = PixelLimits::maxSide,
                    std::int64_t maxPixels = PixelLimits::maxPixels);

class Bitmap {
public:
    // A new, fully transparent (all zero) raster; throws CodecError::invalidSize beyond PixelLimits' canvas.
    Bitmap(std::int64_t width, std::int64_t height, PixelLayout layout, ColorSpace space);
    // Adopts pixels with rows of bytesPerRow; throws CodecError::invalidSize when they do not fit.
    Bitmap(std::int64_t width, std::int64_t height, PixelLayout layout, ColorSpace space, std::size_t bytesPerRow,
           ByteString pixels);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    PixelLayout layout() const { return layout_; }
    std::size_t bytesPerPixel() const { return mirelo::bytesPerPixel(layout_); }
    std::size_t bitsPerComponent() const { return mirelo::bitsPerComponent(layout_); }
    std::size_t bitsPerPixel() const { return bytesPerPixel() * 8; }
    bool hasAlpha() const { return mirelo::hasAlpha(layout_); }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const ColorSpace& colorSpace() const { return space_; }
    void setColorSpace(ColorSpace space) { space_ = std::move(space); }

    std::span<const std::uint8_t> data() const { return pixels_; }
    std::span<std::uint8_t> mutableData() { return pixels_; }
    const std::uint8_t* row(std::int64_t y) const { return pixels_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }
    std::uint8_t* row(std::int64_t y) { return pixels_.data() + static_cast<std::size_t>(y) * bytesPerRow_; }
    // Gives up the pixel bytes (the bitmap is left empty).
    ByteString releasePixels() { return std::move(pixels_); }

private:
    std::int64_t width_;
    std::int64_t height_;
    PixelLayout layout_;
    ColorSpace space_;
    std::size_t bytesPerRow_;
    ByteString pixels_;
};

// True when some pixel is not fully opaque; a layout without alpha never has one. Encoders write an alpha
// channel only for such images.
bool hasNonOpaquePixel(const Bitmap& image);

}  // namespace mirelo
