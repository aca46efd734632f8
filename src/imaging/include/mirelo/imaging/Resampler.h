// Separable high-quality resampling of premultiplied RGBA bitmaps (8 and 16 bits) into a rectangle of a canvas.
#pragma once

#include "mirelo/imaging/Bitmap.h"

namespace mirelo {

// Draws source (rgba8Premultiplied, rgbx8 read as opaque, or rgba16Premultiplied) scaled into drawRect of a new transparent
// canvasWidth × canvasHeight canvas (RGBA of the source's depth, in its colour space). Lanczos-3, widened by the
// factor when shrinking so every source pixel contributes; parts of drawRect outside the canvas are
// clipped, and edges that cover a canvas pixel partly give it partial coverage.
Bitmap resample(const Bitmap& source, std::int64_t canvasWidth, std::int64_t canvasHeight, Rect drawRect);

}  // namespace mirelo
