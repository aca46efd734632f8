// The flat JPEG entry points: argument checks, the result block, and nothing thrown past them.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "JpegCompressor.h"
#include "ResultBlock.h"
#include "mirl_jpeg.h"

namespace mirelo::native::jpeg {
namespace {

// Guards the C boundary of the JPEG encoder. Arguments are checked, packed into a request,
// compressed into a local vector and copied into a malloc'ed block, which the caller later gives
// back to the free function. Both outputs are cleared before the other checks, so a later failure
// leaves them null and 0.
bool validArguments(const uint8_t* pixels, int32_t width, int32_t height, size_t stride, int32_t quality,
                    const uint8_t* icc, size_t iccSize) {
    if (width > MIRL_JPEG_MAX_SIDE || height > MIRL_JPEG_MAX_SIDE) return false;
    if (pixels == nullptr || width < 1 || height < 1) return false;
    if (stride < static_cast<size_t>(width) * 4) return false;
    // Dividing keeps the test itself from wrapping; passing it means stride * height fits in 64
    // bits. height is at least 1 here, so the divisor cannot be zero.
    if (stride > std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(height)) return false;
    if (quality < 0 || quality > 100) return false;
    if (iccSize > MIRL_JPEG_MAX_ICC_SIZE) return false;
    return icc != nullptr || iccSize == 0;
}

}  // namespace
}  // namespace mirelo::native::jpeg

extern "C" int32_t mirl_jpeg_encode(const uint8_t* pixels, int32_t width, int32_t height, size_t stride,
                                    int32_t quality, const uint8_t* icc, size_t icc_size, uint8_t** out,
                                    size_t* out_size) {
    using namespace mirelo::native::jpeg;
    if (out == nullptr || out_size == nullptr) return MIRL_JPEG_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    if (!validArguments(pixels, width, height, stride, quality, icc, icc_size)) return MIRL_JPEG_INVALID_ARGUMENT;
    try {
        // The two members left out keep their defaults: a progressive file, and workers sized to
        // the machine.
        const CompressRequest request{pixels,
                                      static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height),
                                      stride,
                                      quality,
                                      {icc, icc_size}};
        std::vector<std::uint8_t> stream;
        if (!compress(request, stream)) return MIRL_JPEG_ENCODING_FAILED;
        return deliverStream(stream, out, out_size);
    } catch (...) {
        // A std::bad_alloc from the working buffers becomes a status here, because no exception
        // may leave a C function.
        return MIRL_JPEG_ENCODING_FAILED;
    }
}

extern "C" void mirl_jpeg_free(uint8_t* buffer) { std::free(buffer); }
