// Resizing a decoded image to an output's rule; the pipeline adds its own operations to this namespace.
#pragma once

#include "mirelo/core/Resize.h"
#include "mirelo/imaging/DecodedImage.h"

namespace mirelo::ImageProcessor {

struct ResizeResult {
    DecodedImage image;
    // The source size was kept because the rule would enlarge and enlarging is not allowed.
    bool kept = false;
};

// Makes the image upright, then draws it at the rule's geometry (Lanczos-3; widened when shrinking),
// in its own RGB space or sRGB, at 16 bits for deeper sources. An image whose geometry is its own size
// is returned as it is. Throws CodecError (encodingFailed from the orientation step, invalidSize).
ResizeResult resize(DecodedImage image, const ResizeSpec& sizing, ResizeFit fit, bool allowUpscale);

// The bitmap as rgba8Premultiplied in the RGB space, the same pixels as converted(); 8-bit RGB already in
// that space is taken over in place instead of drawn again. Throws CodecError like converted().
Bitmap premultipliedRGBA8(Bitmap image, const ColorSpace& space);

}  // namespace mirelo::ImageProcessor
