/* Flat C interface of the WebP family: encode straight-alpha 8-bit RGBA into a lossy WebP bitstream. */
#ifndef MIRL_WEBP_H
#define MIRL_WEBP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Follows the flat-function convention of src/native/include/mirl_convention.h. */

/* Status codes of mirl_webp_encode_rgba. */
#define MIRL_WEBP_OK 0
#define MIRL_WEBP_INVALID_ARGUMENT 1
#define MIRL_WEBP_ENCODING_FAILED 2

/* Widest image the call accepts (libwebp itself encodes sides up to 16,383). */
#define MIRL_WEBP_MAX_WIDTH 536870911

/* Encodes width x height pixels (red, green, blue, straight alpha; rows `stride` bytes apart) at
 * quality level 1-5. Returns MIRL_WEBP_OK with the WebP file in *out / *out_size, released with
 * mirl_webp_free; on any failure *out is null and *out_size 0 (neither is written when one is null). */
int32_t mirl_webp_encode_rgba(const uint8_t* rgba, int32_t width, int32_t height, size_t stride, int32_t level,
                              uint8_t** out, size_t* out_size);

/* Releases a buffer returned by mirl_webp_encode_rgba; null is allowed. */
void mirl_webp_free(uint8_t* buffer);

#ifdef __cplusplus
}
#endif

#endif
