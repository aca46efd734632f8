// Owning handles for libjxl objects and the heap copies handed across the C boundary.
#pragma once

#include "mirl_jxl.h"

#include <jxl/decode.h>
#include <jxl/encode.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace mirelo::native::jxl {

struct DecoderDeleter {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct EncoderDeleter {
    void operator()(JxlEncoder* encoder) const { JxlEncoderDestroy(encoder); }
};
struct MallocDeleter {
    void operator()(void* buffer) const { std::free(buffer); }
};

using DecoderPtr = std::unique_ptr<JxlDecoder, DecoderDeleter>;
using EncoderPtr = std::unique_ptr<JxlEncoder, EncoderDeleter>;
using HeapBuffer = std::unique_ptr<std::uint8_t, MallocDeleter>;

inline DecoderPtr makeDecoder() { return DecoderPtr(JxlDecoderCreate(nullptr)); }
inline EncoderPtr makeEncoder() { return EncoderPtr(JxlEncoderCreate(nullptr)); }

// A malloc copy released with mirl_jxl_free; null when it cannot be allocated.
inline HeapBuffer copyToHeap(std::span<const std::uint8_t> bytes) {
    HeapBuffer buffer(static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size())));
    if (buffer && !bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
    return buffer;
}

// Frames above this many pixels are refused before anything is allocated for them.
inline constexpr std::uint64_t maxFramePixels = MIRL_JXL_MAX_PIXELS;

inline bool withinFrameLimit(std::uint64_t width, std::uint64_t height) { return width * height <= maxFramePixels; }

}  // namespace mirelo::native::jxl
