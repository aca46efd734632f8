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
 * Every family follows it: JPEG, WebP, AVIF, JPEG XL, PNG (with GIF) and PDF. Two narrow departures are
 * stated in their headers: mirl_avif_is_compatible is a predicate that hands nothing out and answers 1 / 0
 * directly, and the AVIF and JPEG XL calls keep pixel sides as uint32_t, the type their libraries use.
 * New entry points use this form from the start.
 */

#endif
