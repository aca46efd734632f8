/* The native PNG, APNG and GIF optimisers: flat C functions over whole files in memory. */
#ifndef MIRL_PNG_CORE_H
#define MIRL_PNG_CORE_H

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Both optimisers follow the flat-function convention of src/native/include/mirl_convention.h. */

/* Status codes of mirl_png_compress and mirl_gif_compress. */
#define MIRL_PNG_OK 0
#define MIRL_PNG_INVALID_ARGUMENT 1 /* null pointers, a level outside 1-5, input shorter than any file */
#define MIRL_PNG_INVALID_FILE 2     /* not a PNG / GIF, or one that cannot be read */
#define MIRL_PNG_FAILED 3           /* the optimiser failed or the result could not be allocated */

/* Optimises a PNG or APNG at quality level 1-5. Returns MIRL_PNG_OK with the new file (never larger than
   the input) in *out / *out_size, released with mirl_png_free; on any failure *out is null and *out_size 0
   (neither is written when one of them is null). */
int32_t mirl_png_compress(const uint8_t* data, size_t length, int32_t level, uint8_t** out, size_t* out_size);

/* Rewrites a GIF at quality level 1-5, keeping comments and unknown extensions only with keep_metadata.
   Results as for mirl_png_compress. */
int32_t mirl_gif_compress(const uint8_t* data, size_t length, bool keep_metadata, int32_t level, uint8_t** out,
                          size_t* out_size);

/* Releases a result of either function; NULL is allowed. */
void mirl_png_free(uint8_t* buffer);

#ifdef __cplusplus
}
#endif

#endif
