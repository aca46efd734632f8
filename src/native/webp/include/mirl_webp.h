/* Flat C interface of the WebP family: encode straight-alpha 8-bit RGBA into a lossy WebP bitstream. */
#ifndef MIRL_WEBP_H
#define MIRL_WEBP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Widest image the call accepts (libwebp itself encodes sides up to 16,383). */
#define MIRL_WEBP_MAX_WIDTH 536870911

/* Encodes width x height pixels (red, green, blue, straight alpha; rows `stride` bytes apart) at
 * quality level 1-5. Returns the length of the WebP file placed in *out, or 0 with *out null on any
 * failure (nothing is written when out is null). Release the result with libwebp's WebPFree. */
size_t mirl_webp_encode_rgba(const uint8_t* rgba, int32_t width, int32_t height, int32_t stride, int32_t level,
                             uint8_t** out);

#ifdef __cplusplus
}
#endif

#endif
