// The pixel-side JPEG encoder: quality check, the bridge call, and the result copied out of the native block.
#include "mirelo/codecs/JpegliEncoder.h"

#include <limits>
#include <memory>
#include <string>

#include "mirl_jpeg.h"

namespace mirelo {
namespace {

struct NativeBlockDeleter {
    void operator()(std::uint8_t* block) const { mirl_jpeg_free(block); }
};

bool fitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// The checks before a bridge call, and the bridge's block copied out; `call` makes the call into out/outSize.
template <typename Call>
std::vector<std::uint8_t> throughBridge(std::int64_t width, std::int64_t height, std::int64_t quality, Call call) {
    if (quality < 0 || quality > 100) throw CodecError::encodingFailed("jpegli quality");
    // Sides beyond 32 bits are out of the bridge's range; it would refuse them as an invalid argument.
    if (!fitsInt32(width) || !fitsInt32(height))
        throw CodecError::encodingFailed("jpegli status " + std::to_string(MIRL_JPEG_INVALID_ARGUMENT));
    std::uint8_t* out = nullptr;
    std::size_t outSize = 0;
    const std::int32_t status = call(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                     static_cast<std::int32_t>(quality), &out, &outSize);
    const std::unique_ptr<std::uint8_t, NativeBlockDeleter> block(out);
    if (status != MIRL_JPEG_OK || block == nullptr || outSize == 0)
        throw CodecError::encodingFailed("jpegli status " + std::to_string(status));
    return {block.get(), block.get() + outSize};
}

}  // namespace

std::vector<std::uint8_t> JpegliEncoder::encode(const RgbxPixels& pixels, std::int64_t quality,
                                                std::span<const std::uint8_t> icc) {
    return throughBridge(pixels.width, pixels.height, quality,
                         [&](std::int32_t w, std::int32_t h, std::int32_t q, std::uint8_t** out, std::size_t* size) {
                             return mirl_jpeg_encode(pixels.data, w, h, pixels.stride, q, icc.data(), icc.size(), out,
                                                     size);
                         });
}

std::vector<std::uint8_t> JpegliEncoder::encodeGrey(std::span<const std::uint8_t> samples, std::int64_t width,
                                                    std::int64_t height, std::size_t stride, std::int64_t quality) {
    return throughBridge(width, height, quality,
                         [&](std::int32_t w, std::int32_t h, std::int32_t q, std::uint8_t** out, std::size_t* size) {
                             return mirl_jpeg_encode_grey(samples.data(), w, h, stride, q, out, size);
                         });
}

}  // namespace mirelo
