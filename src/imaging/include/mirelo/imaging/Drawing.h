// Pixel conversion and compositing between bitmaps, with colour conversion into the target's space.
#pragma once

#include "mirelo/imaging/Bitmap.h"

namespace mirelo {

struct RGBAColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// The image in another layout and colour space, same size.
Bitmap converted(const Bitmap& image, PixelLayout layout, const ColorSpace& space);

// Fills the whole canvas with an opaque or translucent colour, replacing what was there.
void fill(Bitmap& canvas, RGBAColor color);

// Draws a same-sized image over the canvas (source over), converting it into the canvas's layout and space.
void drawOver(Bitmap& canvas, const Bitmap& image);

}  // namespace mirelo
