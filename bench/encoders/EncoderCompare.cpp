// Command-line helper for compare.sh: writes the sample image as PPM and times one native encode of a PPM.
#include <webp/types.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "SampleImage.h"
#include "mirl_jpeg.h"
#include "mirl_webp.h"

namespace mirelo::bench {
namespace {

// Writes the generated sample as a PPM, or encodes a PPM as JPEG or WebP and prints the size in
// bytes and the milliseconds taken. The clock runs from after the input is read until the encoded
// bytes are copied, so file access stays out of the figure. Both codecs leave their result in the
// same vector, and an empty one is the sign of failure. A failed encode exits with 1, unreadable
// input or a bad level with 2.
constexpr std::array<int, 5> jpegQualityByLevel{55, 70, 80, 86, 94};

int encode(const std::string& format, int level, const std::string& inPath, const std::string& outPath) {
    const auto image = readPpm(inPath);
    // The level must be checked before the table is used: 1 to 5 map to indexes 0 to 4.
    if (!image || level < 1 || level > 5) {
        std::cerr << "unreadable input or bad level\n";
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> bytes;
    if (format == "jpeg") {
        uint8_t* out = nullptr;
        size_t size = 0;
        if (mirl_jpeg_encode(image->rgba.data(), image->width, image->height, std::size_t(image->width) * 4,
                             jpegQualityByLevel[std::size_t(level - 1)], nullptr, 0, &out, &size) == MIRL_JPEG_OK)
            bytes.assign(out, out + size);
        // The buffer came from the encoder library and goes back through its own function; bytes
        // holds a copy by now.
        mirl_jpeg_free(out);
    } else if (format == "webp") {
        uint8_t* out = nullptr;
        size_t size = 0;
        if (mirl_webp_encode_rgba(image->rgba.data(), image->width, image->height, std::size_t(image->width) * 4, level,
                                  &out, &size) == MIRL_WEBP_OK)
            bytes.assign(out, out + size);
        mirl_webp_free(out);
    }
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (bytes.empty()) {
        std::cerr << "encoding failed\n";
        return 1;
    }
    std::ofstream(outPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::printf("%zu %.1f\n", bytes.size(), milliseconds);
    return 0;
}

}  // namespace
}  // namespace mirelo::bench

int main(int argc, char** argv) {
    using namespace mirelo::bench;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "sample") {
        // Width and height count only as a pair: with just one of them given, the default
        // 2048x1536 stands.
        const int width = args.size() >= 4 ? std::stoi(args[2]) : 2048;
        const int height = args.size() >= 4 ? std::stoi(args[3]) : 1536;
        // Tested before the picture is made, as it takes four bytes a pixel: about 1.07 GB at the
        // largest size allowed.
        if (width < 1 || height < 1 || width > 16383 || height > 16383) return 2;
        return writePpm(makePhotoLike(width, height), args[1]) ? 0 : 1;
    }
    if (args.size() == 4 && (args[0] == "jpeg" || args[0] == "webp")) return encode(args[0], std::stoi(args[1]), args[2], args[3]);
    std::cerr << "usage: encoder_compare sample OUT.ppm [WIDTH HEIGHT]\n"
                 "       encoder_compare jpeg|webp LEVEL IN.ppm OUT\n";
    return 2;
}
