// JPEG XL written from decoded pixels: a still image, or an animation from a multi-frame source.
#pragma once

#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Resize.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <functional>
#include <span>

namespace mirelo {

// One frame upright at the output's size (the pipeline passes ImageProcessor.resize with the output's
// resize rule, fit and upscale flag); its errors pass through the encoder unchanged.
using JXLFrameResizer = std::function<Bitmap(const DecodedImage& frame)>;

class JXLPixelEncoder {
public:
    JXLPixelEncoder() = delete;

    // Every frame of `image` (read again from `data` when it has two or more) resized by `resizeFrame` and
    // encoded with its delay, the source's loop count, the first frame's RGB space and profile, and EXIF and
    // XMP only with keepMetadata. `resize` and `fit` are those resizeFrame applies; the file has alpha only when
    // a resized frame has a pixel that is not opaque (transparent letterbox margins count).
    // Throws CancellationError (checked before every frame), CodecError::invalidInput, invalidSize,
    // encodingFailed("JPEG XL pixels" or "JPEG XL"), and whatever resizeFrame throws.
    static ByteString encode(const DecodedImage& image, std::span<const std::uint8_t> data, Quality quality,
                             bool keepMetadata, const ResizeSpec& resize, ResizeFit fit,
                             const JXLFrameResizer& resizeFrame, const CancellationFlag& cancellation);
};

}  // namespace mirelo
