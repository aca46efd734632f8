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

}  // namespace

std::vector<std::uint8_t> JpegliEncoder::encode(const RgbxPixels& pixels, std::int64_t quality,
                                                std::span<const std::uint8_t> icc) {
    if (quality < 0 || quality > 100) throw CodecError::encodingFailed("jpegli quality");
    // Sides beyond 32 bits are out of the bridge's range; it would refuse them as an invalid argument.
    if (!fitsInt32(pixels.width) || !fitsInt32(pixels.height))
        throw CodecError::encodingFailed("jpegli status " + std::to_string(MIRL_JPEG_INVALID_ARGUMENT));

    std::uint8_t* out = nullptr;
    std::size_t outSize = 0;
    const std::int32_t status = mirl_jpeg_encode(pixels.data, static_cast<std::int32_t>(pixels.width),
                                                 static_cast<std::int32_t>(pixels.height), pixels.stride,
                                                 static_cast<std::int32_t>(quality), icc.data(), icc.size(),
                                                 &out, &outSize);
    const std::unique_ptr<std::uint8_t, NativeBlockDeleter> block(out);
    if (status != MIRL_JPEG_OK || block == nullptr || outSize == 0)
        throw CodecError::encodingFailed("jpegli status " + std::to_string(status));
    return {block.get(), block.get() + outSize};
}

}  // namespace mirelo
