// Owning handles for libavif objects and for buffers handed across the C boundary.
#pragma once

#include <avif/avif.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace mirelo::native::avif {

struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
struct EncoderDeleter {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct ImageDeleter {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct MallocDeleter {
    void operator()(void* buffer) const { std::free(buffer); }
};

using DecoderPtr = std::unique_ptr<avifDecoder, DecoderDeleter>;
using EncoderPtr = std::unique_ptr<avifEncoder, EncoderDeleter>;
using ImagePtr = std::unique_ptr<avifImage, ImageDeleter>;
using HeapBuffer = std::unique_ptr<std::uint8_t, MallocDeleter>;

// Pixels of an avifRGBImage, released with it.
class RGBPixels {
public:
    explicit RGBPixels(const avifImage& image) { avifRGBImageSetDefaults(&rgb_, &image); }
    ~RGBPixels() { avifRGBImageFreePixels(&rgb_); }
    RGBPixels(const RGBPixels&) = delete;
    RGBPixels& operator=(const RGBPixels&) = delete;
    avifRGBImage& get() { return rgb_; }

private:
    avifRGBImage rgb_{};
};

// libavif's output buffer, always released.
class RWData {
public:
    RWData() = default;
    ~RWData() { avifRWDataFree(&data_); }
    RWData(const RWData&) = delete;
    RWData& operator=(const RWData&) = delete;
    avifRWData* get() { return &data_; }
    std::span<const std::uint8_t> bytes() const { return {data_.data, data_.size}; }

private:
    avifRWData data_ = AVIF_DATA_EMPTY;
};

// A malloc copy that the caller releases with mirl_avif_free; null when it cannot be allocated.
inline HeapBuffer copyToHeap(std::span<const std::uint8_t> bytes) {
    HeapBuffer buffer(static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size())));
    if (buffer && !bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
    return buffer;
}

}  // namespace mirelo::native::avif
