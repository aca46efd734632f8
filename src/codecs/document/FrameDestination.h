// Multi-frame writers on a byte buffer: container properties first, then frames in order, then finalise.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/Properties.h"

#include <cstddef>
#include <memory>

namespace mirelo::documents {

class FrameDestination {
public:
    virtual ~FrameDestination() = default;
    // Loop counts and, for the page formats, nothing else; set before the first frame.
    virtual void setProperties(const PropertyMap& container) = 0;
    // Writes (or keeps) one frame with its properties (outputProperties' form plus the timing
    // groups). Throws CodecError::encodingFailed.
    virtual void addFrame(Bitmap frame, const PropertyMap& properties) = 0;
    // The file. Throws CodecError::encodingFailed with the format's raw value.
    virtual ByteString finalize() = 0;
};

std::unique_ptr<FrameDestination> makeGIFDestination();
std::unique_ptr<FrameDestination> makeAPNGDestination(std::size_t frameCount);
// TIFF pages and HEIC through the system writers.
std::unique_ptr<FrameDestination> makePageDestination(ImageFormat format);

// The writer for a format with room for `frameCount` frames; null when there is none for it.
std::unique_ptr<FrameDestination> makeDestination(ImageFormat format, std::size_t frameCount);

}  // namespace mirelo::documents
