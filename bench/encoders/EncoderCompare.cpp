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

constexpr std::array<int, 5> jpegQualityByLevel{55, 70, 80, 86, 94};
constexpr std::uint64_t maxPixels = std::uint64_t{1} << 26;

bool writePpm(const SampleImage& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) out.write(reinterpret_cast<const char*>(&image.rgba[i]), 3);
    return bool(out);
}

// Binary 8-bit PPM only; sides and the pixel count are bounded before anything is allocated.
std::optional<SampleImage> readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t p = 0;
    const auto skipSpace = [&] {
        while (p < data.size() && (std::isspace(static_cast<unsigned char>(data[p])) || data[p] == '#')) {
            if (data[p] == '#')
                while (p < data.size() && data[p] != '\n') ++p;
            else
                ++p;
        }
    };
    const auto number = [&]() -> std::optional<std::uint64_t> {
        skipSpace();
        std::uint64_t value = 0;
        const std::size_t start = p;
        while (p < data.size() && std::isdigit(static_cast<unsigned char>(data[p])) && p - start < 9)
            value = value * 10 + std::uint64_t(data[p++] - '0');
        if (p == start) return std::nullopt;
        return value;
    };
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return std::nullopt;
    p = 2;
    const auto width = number(), height = number(), maxValue = number();
    if (!width || !height || !maxValue || *maxValue != 255 || *width == 0 || *height == 0 || *width > 65500 ||
        *height > 65500 || *width * *height > maxPixels)
        return std::nullopt;
    ++p;  // the single white-space byte before the samples
    const std::uint64_t pixels = *width * *height;
    if (data.size() < p || data.size() - p < pixels * 3) return std::nullopt;
    SampleImage image{int(*width), int(*height), std::vector<std::uint8_t>(pixels * 4, 255)};
    for (std::uint64_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) image.rgba[i * 4 + c] = static_cast<std::uint8_t>(data[p + i * 3 + c]);
    return image;
}

int encode(const std::string& format, int level, const std::string& inPath, const std::string& outPath) {
    const auto image = readPpm(inPath);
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
        mirl_jpeg_free(out);
    } else if (format == "webp") {
        uint8_t* out = nullptr;
        const size_t size =
            mirl_webp_encode_rgba(image->rgba.data(), image->width, image->height, image->width * 4, level, &out);
        if (size > 0) bytes.assign(out, out + size);
        WebPFree(out);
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
        const int width = args.size() >= 4 ? std::stoi(args[2]) : 2048;
        const int height = args.size() >= 4 ? std::stoi(args[3]) : 1536;
        if (width < 1 || height < 1 || width > 16383 || height > 16383) return 2;
        return writePpm(makePhotoLike(width, height), args[1]) ? 0 : 1;
    }
    if (args.size() == 4 && (args[0] == "jpeg" || args[0] == "webp")) return encode(args[0], std::stoi(args[1]), args[2], args[3]);
    std::cerr << "usage: encoder_compare sample OUT.ppm [WIDTH HEIGHT]\n"
                 "       encoder_compare jpeg|webp LEVEL IN.ppm OUT\n";
    return 2;
}
