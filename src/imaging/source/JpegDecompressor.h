// The libjpeg-turbo decompressor shared by the JPEG reader and reduced-size decoding: error handling by
// long jump, the scan limit, the header with its markers, and row decoding.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <jpeglib.h>
#include <jerror.h>

namespace mirelo::imaging::jpeg {

// Errors long-jump back to the call that set the buffer; warnings only note a premature end of data.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated = false;
};

inline void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }

inline void onMessage(j_common_ptr info, int level) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) manager->truncated = true;
}

inline void silent(j_common_ptr) {}

// A hostile progressive file can hold thousands of tiny scans; stop long before that costs minutes.
inline void limitScans(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->is_decompressor && d->input_scan_number > 1000) onError(info);
}

// Whether a progressive file's scans are counted against limitScans' bound.
enum class ScanCount { limited, unlimited };

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_progress_mgr progress{};

    explicit Decompressor(ScanCount scans = ScanCount::limited) {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = onError;
        errors.base.emit_message = onMessage;
        errors.base.output_message = silent;
        jpeg_create_decompress(&info);
        if (scans == ScanCount::limited) {
            progress.progress_monitor = limitScans;
            info.progress = &progress;
        }
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
};

struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    bool adobe = false;
    int densityUnit = 0;
    int xDensity = 0;
    int yDensity = 0;
    bool jfif = false;
};

enum class Markers { kept, skipped };

// Reads the header, with the metadata markers kept unless skipped; false on any libjpeg error.
inline bool readHeader(Decompressor& d, std::span<const std::uint8_t> data, Header& header,
                       Markers markers = Markers::kept) {
    if (setjmp(d.errors.jump)) {
        // libjpeg stops at a side beyond JPEG_MAX_DIMENSION, once the frame header's size is known:
        // that size is kept so that the caller can name it.
        if (d.info.err->msg_code != JERR_IMAGE_TOO_BIG || d.info.image_width == 0 || d.info.image_height == 0)
            return false;
        header.width = d.info.image_width;
        header.height = d.info.image_height;
        return true;
    }
    jpeg_mem_src(&d.info, data.data(), static_cast<unsigned long>(data.size()));
    if (markers == Markers::kept) {
        jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&d.info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_save_markers(&d.info, JPEG_APP0 + 13, 0xFFFF);
    }
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return false;
    header.width = d.info.image_width;
    header.height = d.info.image_height;
    header.components = d.info.num_components;
    header.colorSpace = d.info.jpeg_color_space;
    header.adobe = d.info.saw_Adobe_marker;
    header.jfif = d.info.saw_JFIF_marker;
    header.densityUnit = d.info.density_unit;
    header.xDensity = d.info.X_density;
    header.yDensity = d.info.Y_density;
    return true;
}

// Decodes every row to pixels + row × stride; a stride of 0 decodes them all into one scratch row. False on
// any error or a premature end of the data.
inline bool decodeRows(Decompressor& d, J_COLOR_SPACE out, std::uint8_t* pixels, std::size_t stride) {
    if (setjmp(d.errors.jump)) return false;
    d.info.out_color_space = out;
    d.info.dct_method = JDCT_ISLOW;
    if (!jpeg_start_decompress(&d.info)) return false;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = pixels + static_cast<std::size_t>(d.info.output_scanline) * stride;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d.info);
    return !d.errors.truncated;
}

}  // namespace mirelo::imaging::jpeg
