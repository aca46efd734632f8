// Bitmap construction with every size checked before memory is taken.
#include "mirelo/imaging/Bitmap.h"

#include "mirelo/core/Format.h"

#include <cstring>

namespace mirelo {

// Gives the byte and bit sizes of each pixel layout, checks image dimensions, builds bitmaps and
// scans them for transparency. Both constructors refuse a canvas that PixelLimits does not allow;
// one then allocates tightly packed zeroed rows, while the other takes over a buffer whose rows
// may be padded. The alpha scan reads fixed byte offsets inside a pixel, so those offsets must
// stay in step with the sizes returned here.
std::size_t bytesPerPixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::rgba8Premultiplied: return 4;
        case PixelLayout::rgba16Premultiplied: return 8;
        case PixelLayout::rgbx8: return 4;
        case PixelLayout::grey8: return 1;
    }
    return 4;
}

std::size_t bitsPerComponent(PixelLayout layout) { return layout == PixelLayout::rgba16Premultiplied ? 16 : 8; }

bool hasAlpha(PixelLayout layout) {
    return layout == PixelLayout::rgba8Premultiplied || layout == PixelLayout::rgba16Premultiplied;
}

void checkImageSize(std::int64_t width, std::int64_t height, std::int64_t maxSide, std::int64_t maxPixels) {
    if (width < 1 || height < 1) throw CodecError::invalidInput();
    // Dividing avoids the overflow that width * height could cause, and the check above rules out
    // a zero divisor. With maxPixels 10 and height 3 the quotient is 3, so width 3 passes and
    // width 4 is refused.
    if (width > maxSide || height > maxSide || width > maxPixels / height) throw CodecError::tooLarge(width, height);
}

Bitmap::Bitmap(std::int64_t width, std::int64_t height, PixelLayout layout, ColorSpace space)
    : width_(width), height_(height), layout_(layout), space_(std::move(space)), bytesPerRow_(0) {
    if (!PixelLimits::allowsCanvas(width, height)) throw CodecError::invalidSize();
    bytesPerRow_ = static_cast<std::size_t>(width) * mirelo::bytesPerPixel(layout);
    pixels_.assign(bytesPerRow_ * static_cast<std::size_t>(height), 0);
}

Bitmap::Bitmap(std::int64_t width, std::int64_t height, PixelLayout layout, ColorSpace space, std::size_t bytesPerRow,
               ByteString pixels)
    : width_(width), height_(height), layout_(layout), space_(std::move(space)), bytesPerRow_(bytesPerRow),
      pixels_(std::move(pixels)) {
    if (!PixelLimits::allowsCanvas(width, height)) throw CodecError::invalidSize();
    std::size_t rowBytes = static_cast<std::size_t>(width) * mirelo::bytesPerPixel(layout);
    if (bytesPerRow < rowBytes || bytesPerRow > rowBytes + 4096) throw CodecError::invalidSize();
    // The last row needs no padding: width 10 at 4 bytes a pixel, stride 64 and height 3 need 64 *
    // 2 + 40 = 168 bytes, not 192.
    if (pixels_.size() < bytesPerRow * static_cast<std::size_t>(height - 1) + rowBytes) throw CodecError::invalidSize();
}

bool hasNonOpaquePixel(const Bitmap& image) {
    if (!image.hasAlpha()) return false;
    const bool deep = image.layout() == PixelLayout::rgba16Premultiplied;
    const auto width = static_cast<std::size_t>(image.width());
    for (std::int64_t y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.row(y);
        for (std::size_t x = 0; x < width; ++x) {
            if (deep) {
                std::uint16_t alpha;
                // Alpha is the fourth 16-bit component, at byte 6 of 8; memcpy reads it without
                // requiring the row to be aligned.
                std::memcpy(&alpha, row + x * 8 + 6, sizeof alpha);
                if (alpha != 65535) return true;
            } else if (row[x * 4 + 3] != 255) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace mirelo
