// The flat grey entry point: one-component JPEG from 8-bit samples through the library's own encoder.
#include <limits>
#include <vector>

#include "JpegSession.h"
#include "ResultBlock.h"
#include "mirl_jpeg.h"

namespace mirelo::native::jpeg {
namespace {

// Checks the caller's grey samples, compresses them row by row as a progressive one-component
// JPEG, and hands the finished stream over through the C interface. The request is a plain bundle
// of values, so the function holding setjmp owns nothing that needs a destructor. Library errors
// come back as false, C++ exceptions are caught at the entry point, and both end in the same
// status code.
struct GreyRequest {
    const std::uint8_t* pixels;
    JDIMENSION width;
    JDIMENSION height;
    std::size_t stride;
    int quality;
};

// Holds the only setjmp; no object with a destructor lives in this frame.
bool runGrey(Session& s, const GreyRequest& request) {
    if (setjmp(s.trap.jump) != 0) {
        backend::destroy(&s.info);
        return false;
    }
    backend::create(&s.info);
    jpeg_compress_struct& info = s.info;
    info.image_width = request.width;
    info.image_height = request.height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the colour space set above and reset the tables and scans, so quality
    // and progressive mode have to follow them.
    backend::setDefaults(&info);
    backend::setQuality(&info, request.quality);
    info.optimize_coding = TRUE;
    backend::useProgressiveScans(&info);
    info.dest = &s.destination.manager;
    backend::start(&info);
    // The library advances next_scanline as it takes rows, which both selects the next row and
    // ends the loop.
    while (info.next_scanline < info.image_height) {
        // The library only reads the row; its interface is not const-correct.
        JSAMPROW row = const_cast<JSAMPROW>(request.pixels + request.stride * info.next_scanline);
        backend::writeRows(&info, &row, 1);
    }
    backend::finish(&info);
    backend::destroy(&info);
    return true;
}

bool validGrey(const uint8_t* pixels, int32_t width, int32_t height, size_t stride, int32_t quality) {
    if (width > MIRL_JPEG_MAX_SIDE || height > MIRL_JPEG_MAX_SIDE) return false;
    if (pixels == nullptr || width < 1 || height < 1) return false;
    if (stride < static_cast<size_t>(width)) return false;
    // Keeps stride * height within 64 bits; the division relies on height having been found to be
    // at least 1.
    if (stride > std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(height)) return false;
    return quality >= 0 && quality <= 100;
}

}  // namespace
}  // namespace mirelo::native::jpeg

extern "C" int32_t mirl_jpeg_encode_grey(const uint8_t* pixels, int32_t width, int32_t height, size_t stride,
                                         int32_t quality, uint8_t** out, size_t* out_size) {
    using namespace mirelo::native::jpeg;
    // Checked before anything else because both are written next; from then on a failed call
    // leaves a null pointer and size 0 unless delivery itself sets them.
    if (out == nullptr || out_size == nullptr) return MIRL_JPEG_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    if (!validGrey(pixels, width, height, stride, quality)) return MIRL_JPEG_INVALID_ARGUMENT;
    try {
        std::vector<std::uint8_t> stream;
        std::vector<std::uint8_t> chunk(destinationChunkSize);
        Session session{};
        prepareSession(session, chunk.data(), stream);
        const GreyRequest request{pixels, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), stride,
                                  quality};
        if (!runGrey(session, request)) return MIRL_JPEG_ENCODING_FAILED;
        return deliverStream(stream, out, out_size);
    } catch (...) {
        // No exception may cross the C boundary, so a failed allocation is reported as an encoding
        // failure.
        return MIRL_JPEG_ENCODING_FAILED;
    }
}
