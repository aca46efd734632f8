/* Flat C interface of the JPEG XL family: preview decode, transcode with a fit, encode from RGBA frames. */
#ifndef MIRL_JXL_H
#define MIRL_JXL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calls follow the flat-function convention of src/native/include/mirl_convention.h, except that
 * pixel sides stay uint32_t as libjxl has them. */

/* Status codes of the calls. */
#define MIRL_JXL_OK 0
#define MIRL_JXL_INVALID_ARGUMENT 1
#define MIRL_JXL_INVALID_FILE 2 /* unreadable, damaged or not JPEG XL */
#define MIRL_JXL_TOO_LARGE 3    /* a decoded frame beyond MIRL_JXL_MAX_PIXELS */
#define MIRL_JXL_FAILED 4       /* libjxl failed, or the result could not be allocated */

/* The most pixels one frame may have, decoded or encoded (8192 x 8192); the sides have no bound of their own. */
#define MIRL_JXL_MAX_PIXELS 67108864u

/* One frame of premultiplied RGBA samples (8-bit, or 16-bit little-endian), four samples per pixel. */
typedef struct MirlJXLFrame {
    const uint8_t* pixels;
    size_t length;     /* width x height x 4 x (bits per sample / 8) */
    uint32_t duration; /* milliseconds; 0 stands for 100 in an animation */
} MirlJXLFrame;

/* Decodes the first frame as 8-bit straight RGBA in stored orientation and counts the frames.
 * The width x height x 4 pixels come back in *out / *out_size, the profile (if any) in *icc / *icc_size;
 * all are cleared first. On failure *width and *height keep the size the header declares once it was read
 * (0 before), so that MIRL_JXL_TOO_LARGE can name the size it refused. */
int32_t mirl_jxl_preview(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint32_t* frame_count,
                         int32_t* orientation, uint8_t** icc, size_t* icc_size, uint8_t** out, size_t* out_size);

/* What mirl_jxl_preview establishes, without keeping pixels: the first frame decodes in full (in the same
 * format) and the rest of the file parses. *width and *height as for mirl_jxl_preview. */
int32_t mirl_jxl_check(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

/* Re-encodes JPEG XL at level 1-5, optionally resampled so that the whole source lands on the
 * placement rectangle (x, y, width, height) of a target canvas; a 0x0 target keeps the size.
 * With keep_metadata the source's metadata boxes follow the new codestream. */
int32_t mirl_jxl_transcode_fit(const uint8_t* data, size_t size, int32_t level, bool keep_metadata,
                               uint32_t target_width, uint32_t target_height, double x, double y, double width,
                               double height, uint8_t** out, size_t* out_size);

/* Encodes frames (two or more make an animation) at level 1-5 with an optional ICC profile and
 * optional "Exif" and "xml " boxes. */
int32_t mirl_jxl_encode_rgba(const MirlJXLFrame* frames, size_t frame_count, uint32_t width, uint32_t height,
                             uint32_t bits_per_sample, bool has_alpha, uint32_t loop_count, int32_t level,
                             const uint8_t* icc, size_t icc_size, const uint8_t* exif, size_t exif_size,
                             const uint8_t* xmp, size_t xmp_size, uint8_t** out, size_t* out_size);

/* Told that frame `index` has been handed to libjxl, which keeps its own copy of the samples: from then on
 * the caller may release that frame's pixels, before the encoding proper (which needs the most memory)
 * begins. It must not throw or call back into this family. */
typedef void (*MirlJXLFrameHandedOver)(void* context, size_t index);

/* mirl_jxl_encode_rgba, calling handed_over(context, i) once frame i is no longer read (null: never). */
int32_t mirl_jxl_encode_rgba_handing_over(const MirlJXLFrame* frames, size_t frame_count, uint32_t width,
                                          uint32_t height, uint32_t bits_per_sample, bool has_alpha,
                                          uint32_t loop_count, int32_t level, const uint8_t* icc, size_t icc_size,
                                          const uint8_t* exif, size_t exif_size, const uint8_t* xmp, size_t xmp_size,
                                          MirlJXLFrameHandedOver handed_over, void* context, uint8_t** out,
                                          size_t* out_size);

/* Releases any buffer returned by the functions above; null is allowed. */
void mirl_jxl_free(void* buffer);

#ifdef __cplusplus
}
#endif

#endif
