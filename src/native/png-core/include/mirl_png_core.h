/* The native PNG, APNG and GIF optimisers: flat C functions over whole files in memory. */
#ifndef MIRL_PNG_CORE_H
#define MIRL_PNG_CORE_H

#include <stddef.h>
#include <stdint.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Optimises a PNG or APNG at quality level 1-5. Returns the new file (never larger than the input) or
   NULL; on NULL after the arguments were accepted, *out_length is 0. Release with mirl_png_free. */
uint8_t* mirl_png_compress(const uint8_t* data, size_t length, int32_t level, size_t* out_length);

/* Rewrites a GIF at quality level 1-5, keeping comments and unknown extensions only with keep_metadata.
   Returns the new file or NULL; release with mirl_png_free. */
uint8_t* mirl_gif_compress(const uint8_t* data, size_t length, bool keep_metadata, int32_t level,
                           size_t* out_length);

/* Releases a result of either function, given the length it reported; NULL or 0 does nothing. */
void mirl_png_free(uint8_t* pointer, size_t length);

#ifdef __cplusplus
}
#endif

#endif
