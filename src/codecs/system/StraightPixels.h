// 8-bit straight-alpha pixel rows for writers that do not take premultiplied data.
#pragma once

#include "mirelo/imaging/Bitmap.h"

#include <cstdint>

namespace mirelo::writers {

struct StraightPixels {
    ByteString bytes;  // tightly packed rows, 3 (RGB) or 4 (RGBA) bytes a pixel
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool alpha = false;
    ColorSpace space = ColorSpace::sRGB();  // the image's own RGB space, sRGB otherwise
};

// The image as 8-bit RGB, or RGBA when any pixel is not opaque; alpha is divided out.
StraightPixels straightPixels(const Bitmap& image);

}  // namespace mirelo::writers
