// The frame encoder behind mirl_jxl_encode_rgba, with the worker count that the flat function sizes itself.
#pragma once

#include "mirl_jxl.h"

#include <cstddef>

namespace mirelo::native::jxl {

// mirl_jxl_encode_rgba with `threads` workers (0: one per core); the bytes never depend on them.
uint8_t* encodeRgba(const MirlJXLFrame* frames, uint64_t frame_count, uint32_t width, uint32_t height,
                    uint32_t bits_per_sample, bool has_alpha, uint32_t loop_count, int32_t level, const uint8_t* icc,
                    uint64_t icc_size, const uint8_t* exif, uint64_t exif_size, const uint8_t* xmp,
                    uint64_t xmp_size, uint64_t* output_size, std::size_t threads);

}  // namespace mirelo::native::jxl
