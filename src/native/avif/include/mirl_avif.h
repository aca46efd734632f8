/* Flat C interface of the AVIF family: probe, decode to RGBA, encode from RGBA, release. */
#ifndef MIRL_AVIF_H
#define MIRL_AVIF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The pixel bounds of every decode and encode. */
#define MIRL_AVIF_MAX_SIDE 32768u
#define MIRL_AVIF_MAX_PIXELS 67108864u

/* 1 when the data is an AVIF file libavif recognises, 0 otherwise (also for null data). */
int mirl_avif_is_compatible(const uint8_t* data, uint64_t size);

/* Decodes a single-image AVIF into straight-alpha 8-bit RGBA (row_bytes x height bytes).
 * Returns null on any failure; *icc receives a copy of the embedded profile or null. When the image
 * is refused for its size alone, *width and *height hold the size it declares; otherwise they stay 0.
 * Every returned buffer is released with mirl_avif_free. */
uint8_t* mirl_avif_decode_rgba(const uint8_t* data, uint64_t size, uint32_t* width, uint32_t* height,
                               uint32_t* row_bytes, uint8_t** icc, uint64_t* icc_size);

/* Reads the EXIF payload, the XMP packet and the orientation the rotation and mirror boxes give (as the
 * EXIF orientation 1-8) from the container, without decoding pixels. Returns 1 on success, 0 on failure.
 * Absent metadata comes back as null with size 0; each buffer is released with mirl_avif_free. */
int mirl_avif_read_metadata(const uint8_t* data, uint64_t size, uint8_t** exif, uint64_t* exif_size,
                            uint8_t** xmp, uint64_t* xmp_size, int32_t* orientation);

/* Encodes straight-alpha 8-bit RGBA at quality level 1-5 into a complete AVIF file.
 * Returns null (and *out_size 0) on any failure. */
uint8_t* mirl_avif_encode_rgba(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                               int32_t level, const uint8_t* icc, uint64_t icc_size, const uint8_t* exif,
                               uint64_t exif_size, const uint8_t* xmp, uint64_t xmp_size, uint64_t* out_size);

/* Releases a buffer returned by the functions above; null is allowed. */
void mirl_avif_free(void* buffer);

#ifdef __cplusplus
}
#endif

#endif
