/* Flat C interface of the AVIF family: probe, decode to RGBA, encode from RGBA, release. */
#ifndef MIRL_AVIF_H
#define MIRL_AVIF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The decode, metadata and encode calls follow the flat-function convention of
 * src/native/include/mirl_convention.h, except that pixel sides stay uint32_t as libavif has them. */

/* Status codes of the decode, metadata and encode calls. */
#define MIRL_AVIF_OK 0
#define MIRL_AVIF_INVALID_ARGUMENT 1
#define MIRL_AVIF_INVALID_FILE 2 /* unreadable, damaged, a sequence, or not AVIF at all */
#define MIRL_AVIF_TOO_LARGE 3    /* the decoded image lies beyond the pixel bounds below */
#define MIRL_AVIF_FAILED 4       /* libavif failed, or the result could not be allocated */

/* The pixel bounds of every decode and encode. */
#define MIRL_AVIF_MAX_SIDE 32768u
#define MIRL_AVIF_MAX_PIXELS 67108864u

/* A predicate that hands nothing out: 1 when the data is an AVIF file libavif recognises, 0 otherwise
 * (also for null data). */
int32_t mirl_avif_is_compatible(const uint8_t* data, size_t size);

/* Decodes a single-image AVIF into straight-alpha 8-bit RGBA (*row_bytes x *height bytes in *out /
 * *out_size); *icc / *icc_size receive a copy of the embedded profile or null / 0. Every out-parameter is
 * cleared first. On MIRL_AVIF_TOO_LARGE *width and *height hold the size the image declares; on any other
 * failure they stay 0. */
int32_t mirl_avif_decode_rgba(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height,
                              size_t* row_bytes, uint8_t** icc, size_t* icc_size, uint8_t** out, size_t* out_size);

/* What mirl_avif_decode_rgba establishes, without making RGBA: the file parses as one still within the
 * bounds and its AV1 planes decode. *width and *height receive the image's size (on MIRL_AVIF_TOO_LARGE the
 * size it declares; 0 on any other failure). */
int32_t mirl_avif_check(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

/* Reads the EXIF payload, the XMP packet and the orientation the rotation and mirror boxes give (as the
 * EXIF orientation 1-8) from the container, without decoding pixels. Absent metadata comes back as null
 * with size 0, as does everything on failure (orientation 1). */
int32_t mirl_avif_read_metadata(const uint8_t* data, size_t size, uint8_t** exif, size_t* exif_size, uint8_t** xmp,
                                size_t* xmp_size, int32_t* orientation);

/* Encodes straight-alpha 8-bit RGBA (rows `stride` bytes apart) at quality level 1-5 into a complete
 * AVIF file in *out / *out_size; null / 0 on any failure. */
int32_t mirl_avif_encode_rgba(const uint8_t* pixels, uint32_t width, uint32_t height, size_t stride, int32_t level,
                              const uint8_t* icc, size_t icc_size, const uint8_t* exif, size_t exif_size,
                              const uint8_t* xmp, size_t xmp_size, uint8_t** out, size_t* out_size);

/* Releases a buffer returned by the functions above; null is allowed. */
void mirl_avif_free(void* buffer);

#ifdef __cplusplus
}
#endif

#endif
