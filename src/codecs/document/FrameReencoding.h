// Re-encoding a source frame by frame: decode, resize and write each frame with its timing groups.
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

}  // namespace mirelo::documents
