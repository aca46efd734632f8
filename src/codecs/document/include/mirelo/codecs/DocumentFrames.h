// The document family's own work: a source re-encoded frame by frame, and the whole-GIF optimiser.
#pragma once

#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Resize.h"
#include "mirelo/imaging/DecodedImage.h"

#include <span>

namespace mirelo::documents {

struct FrameJob {
    const DecodedImage& image;
    std::span<const std::uint8_t> data;
    ImageFormat format;
    const ResizeSpec& resize;
    ResizeFit fit;
    bool allowUpscale;
    Quality quality;
    bool keepMetadata;
    const CancellationFlag& cancellation;
};

// Every frame of the source re-encoded into the target, then the APNG or GIF optimisation pass; the source
// itself when it stays in its format unresized with metadata and the result is not smaller.
ByteString reencodeFrames(const FrameJob& job);

// The GIF rewritten by mirl_gif_compress, or the input itself when the rewrite is larger (with keepMetadata:
// not smaller). Throws CodecError::invalidInput when the optimiser fails.
ByteString optimizeGIF(std::span<const std::uint8_t> gif, Quality quality, bool keepMetadata);

}  // namespace mirelo::documents
