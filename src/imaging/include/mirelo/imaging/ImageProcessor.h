// Resizing a decoded image to an output's rule; the pipeline adds its own operations to this namespace.
#pragma once

#include "mirelo/core/Resize.h"
#include "mirelo/imaging/DecodedImage.h"

#include <string>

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

// The RGB space a frame is drawn and encoded in: its own when that is an RGB space, sRGB otherwise.
ColorSpace workingSpace(const ColorSpace& own);

// One frame ready for an 8-bit encoder: upright, rgba8Premultiplied in its working space.
struct UprightFrame {
    Bitmap pixels;
    ColorSpace space;
    PropertyMap properties;  // the upright image's
};

// The image with its orientation applied, drawn as rgba8Premultiplied in its working space. The consuming
// form reuses or frees the image's pixels once they are converted. A drawing failure throws
// CodecError::encodingFailed(failure); errors of the orientation step pass through.
UprightFrame uprightRGBA8(const DecodedImage& image, const std::string& failure);
UprightFrame uprightRGBA8(DecodedImage&& image, const std::string& failure);

}  // namespace mirelo::ImageProcessor
