// The frame encoder behind mirl_jxl_encode_rgba, with the worker count that the flat function sizes itself.
#pragma once

#include "mirl_jxl.h"

#include <cstddef>

namespace mirelo::native::jxl {

// mirl_jxl_encode_rgba with `threads` workers (0: one per core); the bytes never depend on them.
int32_t encodeRgba(const MirlJXLFrame* frames, size_t frame_count, uint32_t width, uint32_t height,
                   uint32_t bits_per_sample, bool has_alpha, uint32_t loop_count, int32_t level, const uint8_t* icc,
                   size_t icc_size, const uint8_t* exif, size_t exif_size, const uint8_t* xmp, size_t xmp_size,
                   uint8_t** out, size_t* out_size, std::size_t threads,
                   MirlJXLFrameHandedOver handedOver = nullptr, void* context = nullptr);

}  // namespace mirelo::native::jxl
