// One-component JPEG through libjpeg, its errors turned into a null result.
#include "PDFGreyJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace mirelo::pdf {
namespace {

// Compresses grey rows into a memory block with libjpeg. A fatal libjpeg error calls leave, which
// jumps back into encodeGreyJpeg, where the compressor is destroyed and null is returned. Messages
// are swallowed by quiet.
struct ErrorExit {
    // Must stay the first member: leave casts the pointer to this manager back to the whole
    // ErrorExit.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1); }
void quiet(j_common_ptr) {}

}  // namespace

// Only plain C data lives in this frame, so the error jump skips no destructor.
std::uint8_t* encodeGreyJpeg(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, int quality,
                             std::size_t& length) {
    length = 0;
    jpeg_compress_struct info;
    ErrorExit error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = leave;
    error.manager.output_message = quiet;
    // Set before the compressor is created, since any later libjpeg call may jump here.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return nullptr;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    // Follows jpeg_set_defaults, because the scan script depends on the components set up there.
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<std::size_t>(info.next_scanline) * width);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // libjpeg stores the final size when compression finishes, so it is read only now.
    length = size;
    return buffer;
}

}  // namespace mirelo::pdf
