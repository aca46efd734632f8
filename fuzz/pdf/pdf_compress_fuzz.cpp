// Fuzzes mirl_pdf_compress: the first byte picks the level, the metadata flag and how images are answered.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "mirl_pdf.h"

namespace {

// Hands arbitrary bytes to the PDF compressor and plays the image encoder it calls back. One
// control byte sets the options, and its mode travels through the context pointer to the callback,
// which checks the pixels it is given and then declines, fails, cancels or returns a small JPEG.
// Afterwards the status and the output pointer must agree, or the run aborts.
struct Answers {
    std::uint8_t mode;  // 0 leave, 1 re-encode, 2 fail, 3 cancel
    int calls = 0;
};

// A flat grey JPEG of the given size in malloc'ed memory, as the optimiser expects to free it.
bool flatJpeg(int width, int height, int components, std::uint8_t** out, size_t* length) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With buffer null and size zero the library allocates the memory itself and enlarges it as
    // the image grows.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One row is enough, as the loop below writes the same one for each line of the image.
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * components, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing flushes the last bytes and settles buffer and size, so neither is read before it.
    // Destroying cinfo does not free buffer, which is why it is freed by hand on both ways out.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    *out = static_cast<std::uint8_t*>(std::malloc(size));
    if (!*out) {
        std::free(buffer);
        return false;
    }
    std::memcpy(*out, buffer, size);
    std::free(buffer);
    *length = size;
    return true;
}

int32_t answerImage(void* context, const uint8_t* pixels, size_t pixelBytes, int32_t width, int32_t height,
                    int32_t components, const uint8_t* icc, size_t iccBytes, double, double, uint8_t** outData,
                    size_t* outLength, int32_t* outWidth, int32_t* outHeight) {
    auto& answers = *static_cast<Answers*>(context);
    ++answers.calls;
    // The optimiser promises packed 8-bit grey or RGB rows; touch every byte so ASan checks the claim.
    if (width < 1 || height < 1 || (components != 1 && components != 3)) std::abort();
    // The cast comes first so that the product is worked out in size_t and not in int.
    if (pixelBytes != static_cast<size_t>(width) * height * components) std::abort();
    unsigned sum = 0;
    for (size_t i = 0; i < pixelBytes; ++i) sum += pixels[i];
    for (size_t i = 0; i < iccBytes; ++i) sum += icc[i];
    (void)sum;
    // Mode 1 takes the default branch and goes on to build a replacement image.
    switch (answers.mode) {
    case 0: return 0;
    case 2: return -1;
    case 3: return -5;
    default: break;
    }
    // Halving only sides above 8 keeps both at 1 or more: 9 becomes 4, while 8 and 1 stay. Each
    // side is judged alone, so 20 by 6 becomes 10 by 6, and the answer can differ in shape from
    // the original.
    const int w = width > 8 ? width / 2 : width;
    const int h = height > 8 ? height / 2 : height;
    if (!flatJpeg(w, h, components, outData, outLength)) return -1;
    *outWidth = w;
    *outHeight = h;
    return 1;
}

int32_t neverCancel(void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The options share bits of one byte: 0x18 is 24, which gives level 5, metadata kept and mode
    // 1. The level runs from 1 to 5.
    const int level = 1 + data[0] % 5;
    const int keepMetadata = (data[0] >> 3) & 1;
    Answers answers{static_cast<std::uint8_t>((data[0] >> 4) % 4)};
    uint8_t* out = nullptr;
    size_t length = 0;
    const int32_t status =
        mirl_pdf_compress(data + 1, size - 1, level, keepMetadata, answerImage, neverCancel, &answers, &out, &length);
    // Success must come with a non-empty file. A failure must use a status between the two named
    // bounds and leave both out and length as they were set above.
    if (status == MIRL_PDF_OK) {
        if (out == nullptr || length == 0) std::abort();
    } else if (status < MIRL_PDF_INVALID || status > MIRL_PDF_VALIDATION || out != nullptr || length != 0) {
        std::abort();
    }
    mirl_pdf_free(out);
    return 0;
}
