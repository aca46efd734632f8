/* Flat C interface of the PDF optimiser: rewrite a PDF smaller, re-encoding drawn images through a callback. */
#ifndef MIRL_PDF_H
#define MIRL_PDF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Follows the flat-function convention of src/native/include/mirl_convention.h. */

/* Status codes of mirl_pdf_compress. */
enum {
    MIRL_PDF_OK = 0,
    MIRL_PDF_INVALID = 1,     /* null arguments, unreadable, damaged, malformed content, oversized image data */
    MIRL_PDF_ENCRYPTED = 2,   /* encrypted, or a password is required */
    MIRL_PDF_SIGNED = 3,      /* a digital signature is present */
    MIRL_PDF_UNSUPPORTED = 4, /* XFA, portfolio, PDF/A, PDF/X, forms nested too deep or drawing themselves */
    MIRL_PDF_CANCELLED = 5,
    MIRL_PDF_ENCODING = 6,    /* the image callback failed, or the result could not be allocated */
    MIRL_PDF_VALIDATION = 7   /* the output, read back, differs in page count or produced warnings */
};

/* Re-encodes one decoded image (8-bit grey or RGB, rows packed, top row first).
 * Returns > 0 with JPEG data (malloc'ed; the optimiser frees it) of out_width x out_height,
 * 0 to leave the image, -5 when cancelled, any other negative value on failure. */
typedef int32_t (*mirl_pdf_image_fn)(void* context, const uint8_t* pixels, size_t pixel_bytes, int32_t width,
                                     int32_t height, int32_t components, const uint8_t* icc, size_t icc_bytes,
                                     double drawn_width, double drawn_height, uint8_t** out_data, size_t* out_length,
                                     int32_t* out_width, int32_t* out_height);

/* Non-zero when the work must stop. */
typedef int32_t (*mirl_pdf_cancel_fn)(void* context);

/* Rewrites the PDF at quality level 1-5 (5 and above leave images alone). keep_metadata 1 keeps /Info and the
 * catalog's /Metadata. Returns MIRL_PDF_OK with the output in *out / *out_size (release with mirl_pdf_free),
 * or a status 1-7 with *out null and *out_size 0 (neither is written when one of them is null). */
int32_t mirl_pdf_compress(const uint8_t* data, size_t length, int32_t level, int32_t keep_metadata,
                          mirl_pdf_image_fn image_callback, mirl_pdf_cancel_fn cancel_callback, void* context,
                          uint8_t** out, size_t* out_size);

/* Releases a result of mirl_pdf_compress; null is allowed. */
void mirl_pdf_free(uint8_t* buffer);

#ifdef __cplusplus
}
#endif

#endif
