/* The one convention of the flat native functions (mirl_*), written down once for every family here. */
#ifndef MIRL_CONVENTION_H
#define MIRL_CONVENTION_H

/*
 * - Each call returns an int32_t status: 0 (the family's MIRL_<FAMILY>_OK) on success, a small positive
 *   family code otherwise; it never throws, prints or aborts.
 * - Results come back through out-parameters: a buffer `uint8_t** out` and its length `size_t* out_size`.
 *   Both are cleared first and stay null / 0 on any failure; when either pointer is null nothing is written
 *   and the call reports an invalid argument.
 * - Every buffer a family hands out is released by that family's one free function (mirl_<family>_free),
 *   which accepts null.
 * - Byte counts, strides and lengths are size_t; pixel sides are int32_t and checked against the family's
 *   MIRL_<FAMILY>_MAX_SIDE before any work.
 * - Inputs are only read; the caller keeps ownership of everything it passes in.
 *
 * mirl_jpeg_encode and mirl_jpeg_encode_grey follow it. The older entry points of the WebP, AVIF, JPEG XL,
 * PNG and PDF families still return their buffer (or its length) directly, some with uint64_t sizes, and
 * move to this form as they are next changed; new entry points use it from the start.
 */

#endif
