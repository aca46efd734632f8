/* Flat C interface of the JPEG family: encode 8-bit RGBX or grey pixels into a progressive JPEG, release. */
#ifndef MIRL_JPEG_H
#define MIRL_JPEG_H

/* Both encode functions follow the flat-function convention of src/native/include/mirl_convention.h. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of both encode functions. */
#define MIRL_JPEG_OK 0
#define MIRL_JPEG_INVALID_ARGUMENT 1
#define MIRL_JPEG_ENCODING_FAILED 2

/* Largest side the encoder takes, and the largest profile that fits 255 APP2 markers. */
#define MIRL_JPEG_MAX_SIDE 65500
#define MIRL_JPEG_MAX_ICC_SIZE 16707345u

/* Encodes width x height pixels of 4 bytes each (red, green, blue, one ignored byte), rows `stride`
 * bytes apart, at quality 0-100, embedding `icc` (may be null when icc_size is 0) as APP2 chunks.
 * Returns MIRL_JPEG_OK with the file in *out / *out_size, released with mirl_jpeg_free; on any
 * failure *out is null and *out_size 0 (neither is written when one of them is null). */
int32_t mirl_jpeg_encode(const uint8_t* pixels, int32_t width, int32_t height, size_t stride, int32_t quality,
                         const uint8_t* icc, size_t icc_size, uint8_t** out, size_t* out_size);

/* Encodes width x height one-byte grey samples, rows `stride` bytes apart, at quality 0-100 into a
 * progressive, Huffman-optimised one-component JPEG without a profile. Results as for mirl_jpeg_encode. */
int32_t mirl_jpeg_encode_grey(const uint8_t* pixels, int32_t width, int32_t height, size_t stride, int32_t quality,
                              uint8_t** out, size_t* out_size);

/* Releases a buffer returned by mirl_jpeg_encode or mirl_jpeg_encode_grey; null is allowed. */
void mirl_jpeg_free(uint8_t* buffer);

#ifdef __cplusplus
}
#endif

#endif
