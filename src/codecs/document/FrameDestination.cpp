// The choice of multi-frame writer by target format.
#include "FrameDestination.h"

#include "mirelo/codecs/SystemImageWriter.h"

namespace mirelo::documents {

std::unique_ptr<FrameDestination> makeDestination(ImageFormat format, std::size_t frameCount) {
    switch (format) {
        case ImageFormat::gif: return makeGIFDestination();
        case ImageFormat::apng: return makeAPNGDestination(frameCount);
        default: return SystemImageWriter::canWrite(format) ? makePageDestination(format) : nullptr;
    }
}

}  // namespace mirelo::documents
