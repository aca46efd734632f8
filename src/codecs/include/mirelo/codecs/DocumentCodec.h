// Sources that are more than one raster frame (APNG, GIF, TIFF pages, JPEG XL, SVG) re-encoded into a target.
#pragma once

#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Resize.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <span>

namespace mirelo {

class DocumentCodec {
public:
    DocumentCodec() = delete;

    // `data` is the complete source; `image` its decoded first frame. This is the document path of
    // ImageCodec.encode (EncodeRouter.cpp), its back ends taken from the codec table: JPEG XL and SVG targets
    // go to their codecs; an unresized APNG or GIF kept in its format is only re-optimised; everything else is
    // decoded frame by frame, resized and written with its delays and loop count (GIF, APNG, TIFF with LZW).
    // Throws CodecError (unsupportedFormat, unsupportedFrames "animation_output_required", invalidInput,
    // encodingFailed), CancellationError (checked before every frame), or the called codecs' errors.
    static ByteString encode(const DecodedImage& image, std::span<const std::uint8_t> data, ImageFormat format,
                             const ResizeSpec& resize, ResizeFit fit, bool allowUpscale, Quality quality,
                             bool keepMetadata, const CancellationFlag& cancellation);
};

}  // namespace mirelo
