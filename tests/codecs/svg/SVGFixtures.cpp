// Fixture rasters through the format libraries themselves, and error capture helpers.
#include "SVGFixtures.h"

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace mirelo::svgtest {

Bytes pngOf(int width, int height, std::uint32_t rgba) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
        pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
        pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
        pixels[i + 3] = static_cast<std::uint8_t>(rgba);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

Bytes jpegOf(int width, int height) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 200);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

Bytes gifOf() {
    // A 1 × 1 image with a two-colour table.
    return {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
}

Bytes webpOf(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 4, 128);
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

std::string dataURL(const std::string& mediaType, const Bytes& data) {
    return "data:" + mediaType + ";base64," + base64Encode(data);
}

std::string svgDocument(const std::string& body, int width, int height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">" + body + "</svg>";
}

std::string encodingFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const CodecError& error) {
        if (error.kind() == CodecError::Kind::encodingFailed) return error.payload();
        return "<CodecError " + std::to_string(static_cast<int>(error.kind())) + ">";
    } catch (const std::exception& error) {
        return std::string("<other: ") + error.what() + ">";
    }
    return "<no error>";
}

bool throwsKind(const std::function<void()>& call, CodecError::Kind kind) {
    try {
        call();
    } catch (const CodecError& error) {
        return error.kind() == kind;
    }
    return false;
}

}  // namespace mirelo::svgtest
