// The benchmark images: a generated photo-like picture, and binary PPM files read and written.
#include "SampleImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

namespace mirelo::bench {
namespace {

// Makes the benchmark picture and moves pictures to and from binary PPM. In memory a pixel is four
// bytes with alpha 255, in the file three, so writing drops the alpha and reading fills it in
// again. Reading takes the whole file first, then parses the header, and allocates the pixels only
// once the stated size has passed the limits and the file proves long enough. Input it cannot
// accept gives nullopt.
constexpr std::uint64_t maxPixels = std::uint64_t{1} << 26;

}  // namespace

SampleImage makePhotoLike(int width, int height) {
    SampleImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    // The generator yields the same numbers everywhere, but the standard leaves the method of
    // normal_distribution to the library, so pictures may differ between two standard libraries.
    std::mt19937 random(2024);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    // Adding 0.5 before the cut to an integer rounds to nearest: 99.6 becomes 100.
    const auto clamp = [](float v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f); };
    for (int y = 0; y < height; ++y) {
        const float fy = float(y) / height;
        for (int x = 0; x < width; ++x) {
            const float fx = float(x) / width;
            // Sky-to-ground gradient, a soft disc and a ripple texture stand in for photographic content.
            const float disc = std::exp(-((fx - 0.6f) * (fx - 0.6f) + (fy - 0.4f) * (fy - 0.4f)) * 18.0f);
            const float ripple = 12.0f * std::sin(fx * 90.0f + std::sin(fy * 23.0f) * 3.0f);
            std::uint8_t* p = &image.rgba[(std::size_t(y) * width + x) * 4];
            // Each channel draws its own noise value, in the order red, green, blue. Changing the
            // order or number of draws changes the rest of the picture, and so the measured sizes.
            p[0] = clamp(60 + 120 * fy + 70 * disc + ripple + noise(random));
            p[1] = clamp(110 + 60 * fx - 40 * fy + 50 * disc + 0.5f * ripple + noise(random));
            p[2] = clamp(200 - 150 * fy + 20 * disc + noise(random));
            p[3] = 255;
        }
    }
    return image;
}

bool writePpm(const SampleImage& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) out.write(reinterpret_cast<const char*>(&image.rgba[i]), 3);
    return bool(out);
}

std::optional<SampleImage> readPpm(const std::string& path) {
    // Read in one block: a byte-wise stream iterator costs the encoders' timings a large share.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // The file was opened at its end, so tellg gives its length. A failed tellg returns -1, which
    // max turns into 0.
    std::vector<char> data(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) return std::nullopt;
    std::size_t p = 0;
    const auto skipSpace = [&] {
        // A # skips the rest of its line; the newline itself is taken as white space on the next
        // round.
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
        // At most nine digits are taken, so a value stays below 10^9 and cannot overflow, however
        // long the run of digits.
        while (p < data.size() && std::isdigit(static_cast<unsigned char>(data[p])) && p - start < 9)
            value = value * 10 + std::uint64_t(data[p++] - '0');
        if (p == start) return std::nullopt;
        return value;
    };
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return std::nullopt;
    p = 2;
    // The three calls share the position p and run from left to right, matching the header's
    // order.
    const auto width = number(), height = number(), maxValue = number();
    // The limits on the sides come before the product. 8192x8192 is exactly 2^26 pixels and
    // passes, while 65500x65500 passes the side limits but not this one.
    if (!width || !height || !maxValue || *maxValue != 255 || *width == 0 || *height == 0 || *width > 65500 ||
        *height > 65500 || *width * *height > maxPixels)
        return std::nullopt;
    ++p;  // the single white-space byte before the samples
    const std::uint64_t pixels = *width * *height;
    // If the file ends right after the header's last digit, p is now one past its size. The first
    // test catches that, as the unsigned subtraction would wrap to a huge number.
    if (data.size() < p || data.size() - p < pixels * 3) return std::nullopt;
    // Alpha comes from the fill value 255; the loop below sets only the colours.
    SampleImage image{int(*width), int(*height), std::vector<std::uint8_t>(pixels * 4, 255)};
    for (std::uint64_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) image.rgba[i * 4 + c] = static_cast<std::uint8_t>(data[p + i * 3 + c]);
    return image;
}

}  // namespace mirelo::bench
