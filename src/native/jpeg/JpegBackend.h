// The libjpeg-interface calls the encoder makes, in one place so that jpegli can stand in for libjpeg-turbo.
#pragma once

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#if defined(MIRELO_JPEG_JPEGLI)
#include <jpegli/encode.h>
#else
#include <jpeglib.h>
#endif

namespace mirelo::native::jpeg::backend {

#if defined(MIRELO_JPEG_JPEGLI)

inline jpeg_error_mgr* standardErrors(jpeg_error_mgr* errors) { return jpegli_std_error(errors); }
inline void create(j_compress_ptr c) { jpegli_CreateCompress(c, JPEG_LIB_VERSION, sizeof(*c)); }
inline void setDefaults(j_compress_ptr c) { jpegli_set_defaults(c); }
inline void setQuality(j_compress_ptr c, int quality) { jpegli_set_quality(c, quality, TRUE); }
inline void useProgressiveScans(j_compress_ptr c) { jpegli_set_progressive_level(c, 2); }
inline void start(j_compress_ptr c) { jpegli_start_compress(c, TRUE); }
inline void writeIccProfile(j_compress_ptr c, const JOCTET* icc, unsigned int size) {
    jpegli_write_icc_profile(c, icc, size);
}
inline JDIMENSION writeRows(j_compress_ptr c, JSAMPARRAY rows, JDIMENSION count) {
    return jpegli_write_scanlines(c, rows, count);
}
inline void finish(j_compress_ptr c) { jpegli_finish_compress(c); }
inline void destroy(j_compress_ptr c) { jpegli_destroy_compress(c); }

#else

inline jpeg_error_mgr* standardErrors(jpeg_error_mgr* errors) { return jpeg_std_error(errors); }
inline void create(j_compress_ptr c) { jpeg_CreateCompress(c, JPEG_LIB_VERSION, sizeof(*c)); }
inline void setDefaults(j_compress_ptr c) { jpeg_set_defaults(c); }
inline void setQuality(j_compress_ptr c, int quality) { jpeg_set_quality(c, quality, TRUE); }
// libjpeg-turbo's standard progressive script stands in for jpegli's progressive level 2.
inline void useProgressiveScans(j_compress_ptr c) { jpeg_simple_progression(c); }
inline void start(j_compress_ptr c) { jpeg_start_compress(c, TRUE); }
inline void writeIccProfile(j_compress_ptr c, const JOCTET* icc, unsigned int size) {
    jpeg_write_icc_profile(c, icc, size);
}
inline JDIMENSION writeRows(j_compress_ptr c, JSAMPARRAY rows, JDIMENSION count) {
    return jpeg_write_scanlines(c, rows, count);
}
inline void finish(j_compress_ptr c) { jpeg_finish_compress(c); }
inline void destroy(j_compress_ptr c) { jpeg_destroy_compress(c); }

#endif

// Extended RGBX input (the fourth byte ignored) is known to both libraries.
inline constexpr J_COLOR_SPACE rgbxColorSpace = JCS_EXT_RGBX;

}  // namespace mirelo::native::jpeg::backend
