// The still encoder behind mirl_avif_encode_rgba, with the worker count that the flat function sizes itself.
#pragma once

#include "mirl_avif.h"

namespace mirelo::native::avif {

// mirl_avif_encode_rgba with `threads` encoder workers (0: one per core; counts below 2 count as 2).
int32_t encodeRgba(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, int32_t level,
                   const uint8_t* icc, size_t icc_size, const uint8_t* exif, size_t exif_size, const uint8_t* xmp,
                   size_t xmp_size, uint8_t** out, size_t* out_size, int threads);

}  // namespace mirelo::native::avif
