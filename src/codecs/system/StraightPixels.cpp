// Premultiplied bitmaps of any layout turned into tight 8-bit straight RGB(A) rows.
#include "StraightPixels.h"

#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/Unpremultiply.h"

#include <optional>

namespace mirelo::writers {
// Produces tight RGB or RGBA rows from a bitmap in three steps: bring it to four bytes a pixel in
// the working space, look for a non-opaque pixel, then copy with alpha divided out. The alpha test
// comes before the buffer is sized because it decides between three and four channels.
StraightPixels straightPixels(const Bitmap& image) {
    const ColorSpace& own = image.colorSpace();
    StraightPixels out;
    out.space = ImageProcessor::workingSpace(own);
    out.width = image.width();
    out.height = image.height();

    const bool direct = image.colorSpace() == out.space &&
                        (image.layout() == PixelLayout::rgba8Premultiplied || image.layout() == PixelLayout::rgbx8);
    std::optional<Bitmap> convertedCopy;
    // The copy lives in the optional until the function returns, since `source` refers to it; a
    // matching bitmap is read in place.
    if (!direct) convertedCopy.emplace(converted(image, PixelLayout::rgba8Premultiplied, out.space));
    const Bitmap& source = direct ? image : *convertedCopy;

    out.alpha = hasNonOpaquePixel(source);
    const std::size_t channels = out.alpha ? 4 : 3;
    const auto w = static_cast<std::size_t>(out.width);
    out.bytes.resize(w * static_cast<std::size_t>(out.height) * channels);
    std::uint8_t* d = out.bytes.data();
    for (std::int64_t y = 0; y < out.height; ++y) {
        const std::uint8_t* s = source.row(y);
        if (!out.alpha) {
            for (std::size_t x = 0; x < w; ++x, d += 3, s += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            continue;
        }
        for (std::size_t x = 0; x < w; ++x, d += 4, s += 4) {
            const unsigned a = s[3];
            d[3] = static_cast<std::uint8_t>(a);
            // Full alpha needs no division, and zero alpha cannot be divided by, so such pixels
            // become all zero.
            if (a == 255 || a == 0) {
                d[0] = a ? s[0] : 0;
                d[1] = a ? s[1] : 0;
                d[2] = a ? s[2] : 0;
                continue;
            }
            // Premultiplied 64 at alpha 128, for instance, stands for a straight value of about
            // 128.
            for (int c = 0; c < 3; ++c) d[c] = straightSample8(s[c], a);
        }
    }
    return out;
}

}  // namespace mirelo::writers
