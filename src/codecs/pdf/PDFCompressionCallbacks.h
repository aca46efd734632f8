// The two plain C callbacks the native optimiser calls back into, and the context they share.
#pragma once

#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"

#include <cstddef>
#include <cstdint>

namespace mirelo::pdf {

// Lives exactly as long as one compress call; handed to the optimiser as a plain pointer.
struct PDFCompressionContext {
    Quality quality;
    const CancellationFlag& cancellation;
};

// Scales one decoded image to the level's resolution and encodes it as JPEG: 1 with the data, 0 to leave the
// image, -5 cancelled, -6 failed.
std::int32_t reencodeImage(void* context, const std::uint8_t* pixels, std::size_t pixelBytes, std::int32_t width,
                           std::int32_t height, std::int32_t components, const std::uint8_t* icc,
                           std::size_t iccBytes, double drawnWidth, double drawnHeight, std::uint8_t** outData,
                           std::size_t* outLength, std::int32_t* outWidth, std::int32_t* outHeight);

// 1 when the context's flag is set.
std::int32_t isCancelled(void* context);

}  // namespace mirelo::pdf
