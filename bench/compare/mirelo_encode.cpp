// The comparison driver: encodes a file through ImageCodec at a level, and prepares the corpus and the
// metric inputs (PNG and PPM) that the peer tools and the distance tools read.
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/core/Json.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/ImageProcessor.h"

#include <png.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace {

using mirelo::Bitmap;
using mirelo::ByteString;
using mirelo::DecodedImage;

// Prepares pictures for other tools and times single encodes, with the mode chosen by the first
// argument. Between the steps pixels travel as 8-bit RGBA, packed at four bytes a pixel with no
// row padding, and both picture writers count on that layout. Helpers report failure by throwing;
// main turns the exception into a message and exit code 1, while a call that fits no mode gets the
// usage text and 2. Figures for the caller go to standard output, messages to standard error.
ByteString readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const ByteString& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Straight 8-bit RGBA in sRGB, optionally flattened onto white (the metric tools and cjpeg see no alpha).
ByteString straightRGBA(const Bitmap& image, bool flattenOnWhite) {
    // After this conversion the loop has one pixel layout and one colour space to handle, whatever
    // the input had.
    Bitmap canvas = mirelo::converted(image, mirelo::PixelLayout::rgba8Premultiplied, mirelo::ColorSpace::sRGB());
    ByteString out(static_cast<std::size_t>(canvas.width() * canvas.height() * 4));
    std::uint8_t* d = out.data();
    for (std::int64_t y = 0; y < canvas.height(); ++y) {
        // The row pointer is fetched anew for each line, so padding in the bitmap's rows never
        // reaches the packed output.
        const std::uint8_t* s = canvas.row(y);
        for (std::int64_t x = 0; x < canvas.width(); ++x, s += 4, d += 4) {
            const unsigned a = s[3];
            for (int c = 0; c < 3; ++c) {
                // A premultiplied sample already carries its share of the colour, so white only
                // adds what alpha leaves free: sample 100 with alpha 128 becomes 100 + 127 = 227.
                // The sum stays within 255 as long as the sample is not above its alpha.
                if (flattenOnWhite) d[c] = static_cast<std::uint8_t>(s[c] + (255 - a));
                else d[c] = a ? static_cast<std::uint8_t>(std::min(255u, (s[c] * 255u + a / 2) / a)) : 0;
            }
            d[3] = flattenOnWhite ? 255 : static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

void writePNG(const std::string& path, const ByteString& rgba, std::int64_t w, std::int64_t h, bool alpha) {
    // The deleter closes the file on each way out, including the throws below.
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler passed in, libpng reports a failure by jumping back to here, and
    // setjmp then returns nonzero. The libpng structs have no owner that frees them, so this
    // branch must do it before throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG write failed");
    }
    png_init_io(png, file.get());
    // Trades file size for speed; PNG is lossless, so the pixels stay the same.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows hold four bytes a pixel in both cases. For RGB output libpng skips the fourth byte,
    // which saves building a three-byte copy of the picture.
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (std::int64_t y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y * w * 4)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

void writePPM(const std::string& path, const ByteString& rgba, std::int64_t w, std::int64_t h) {
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ByteString out(header.begin(), header.end());
    out.reserve(out.size() + static_cast<std::size_t>(w * h * 3));
    // Drops every fourth byte, since PPM has no alpha. The caller therefore passes pixels already
    // flattened, or transparent areas would show their bare colour values.
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
    writeAll(path, out);
}

// Stops at the first alpha below 255. prepare uses the answer to write an opaque picture as RGB
// and keep the alpha channel only where it matters.
bool translucent(const ByteString& rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return true;
    return false;
}

// prepare IN MAXSIDE OUT.png OUT.ppm: upright, at most MAXSIDE on its longer side.
int prepare(const std::string& in, std::int64_t maxSide, const std::string& png, const std::string& ppm) {
    DecodedImage decoded = mirelo::ImageCodec::decode(readAll(in));
    // With both sides of the box equal, the same limit holds for whichever side is longer, so
    // portrait and landscape need no separate cases.
    mirelo::ResizeSpec box;
    box.mode = mirelo::ResizeMode::dimensions;
    box.width = maxSide;
    box.height = maxSide;
    const DecodedImage image =
        mirelo::ImageProcessor::resize(std::move(decoded), box, mirelo::ResizeFit::inside, false).image;
    const ByteString straight = straightRGBA(image.image, false);
    writePNG(png, straight, image.image.width(), image.image.height(), translucent(straight));
    // The pixels are converted a second time because the PPM needs them on white, while the PNG
    // above keeps its alpha.
    writePPM(ppm, straightRGBA(image.image, true), image.image.width(), image.image.height());
    std::cout << image.image.width() << " " << image.image.height() << "\n";
    return 0;
}

// topng IN OUT.png: any file we or a peer wrote, decoded and flattened for the distance tools.
int toPNG(const std::string& in, const std::string& out) {
    const DecodedImage decoded = mirelo::ImageCodec::decode(readAll(in));
    const DecodedImage upright = mirelo::ImageCodec::normalized(decoded);
    // Flattening sets alpha to 255 everywhere, so the file can be written as plain RGB.
    writePNG(out, straightRGBA(upright.image, true), upright.image.width(), upright.image.height(), false);
    return 0;
}

// synth KIND OUT.png: images the corpus lacks: a smooth gradient with grain, and flat graphics.
int synth(std::string_view kind, const std::string& out) {
    const std::int64_t w = 960, h = 640;
    ByteString rgba(static_cast<std::size_t>(w * h * 4));
    std::uint32_t seed = 12345;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.data() + (y * w + x) * 4;
            // Advances once a pixel for either kind, in row order from a fixed seed, so the grain
            // is repeatable.
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;
            if (kind == "gradient") {
                p[0] = static_cast<std::uint8_t>(std::clamp<int>(static_cast<int>(255 * x / w) + grain, 0, 255));
                // Runs from 30 in the top row to 200 * 639 / 640 + 30 = 229 in the last; the grain
                // widens that to 22 to 236.
                p[1] = static_cast<std::uint8_t>(std::clamp<int>(static_cast<int>(200 * y / h) + 30 + grain, 0, 255));
                // Blue gets no grain and swings between 28 and 228, which leaves one channel
                // perfectly smooth.
                p[2] = static_cast<std::uint8_t>(std::clamp<int>(static_cast<int>(128 + 100 * std::sin(x * 0.01 + y * 0.02)), 0, 255));
            } else {
                const bool stripe = ((x / 24) + (y / 24)) % 2 == 0;
                // A band almost 12 pixels wide around a circle of radius 200 at the centre. The
                // point (680, 320) is exactly 200 from (480, 320), so it is on the ring, which is
                // drawn over the checks.
                const bool ring = std::abs(std::hypot(x - w / 2.0, y - h / 2.0) - 200) < 6;
                p[0] = ring ? 20 : stripe ? 240 : 30;
                p[1] = ring ? 20 : stripe ? 200 : 90;
                p[2] = ring ? 20 : stripe ? 40 : 200;
            }
            p[3] = 255;
        }
    writePNG(out, rgba, w, h, false);
    return 0;
}

// encode FORMAT LEVEL IN OUT: the real codec path (ImageCodec.encode) without metadata.
int encode(std::string_view formatName, int level, const std::string& in, const std::string& out) {
    const auto format = mirelo::imageFormatFromRaw(formatName);
    const auto quality = mirelo::qualityFromRaw(level);
    // Both names are checked before the input is read, so a wrong call fails early and leaves no
    // output file.
    if (!format || !quality) throw std::runtime_error("unknown format or level");
    const DecodedImage decoded = mirelo::ImageCodec::decode(readAll(in));
    // The clock starts after reading and decoding and stops before writing, so the printed time is
    // that of the encode alone.
    const auto start = std::chrono::steady_clock::now();
    const ByteString bytes = mirelo::ImageCodec::encode(decoded, *format, *quality, false, "FFFFFF");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    writeAll(out, bytes);
    std::printf("%zu %.1f\n", bytes.size(), ms);
    return 0;
}

int usage() {
    std::cerr << "usage: mirelo_encode encode FORMAT LEVEL IN OUT | prepare IN MAXSIDE OUT.png OUT.ppm |"
                 " topng IN OUT.png | synth gradient|graphic OUT.png\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string_view mode = argc > 1 ? argv[1] : "";
        // argc counts the program name and the mode too: four operands make 6. atoi yields 0 for
        // text that is no number, and encode then leaves it to qualityFromRaw to accept or refuse
        // that.
        if (mode == "encode" && argc == 6) return encode(argv[2], std::atoi(argv[3]), argv[4], argv[5]);
        if (mode == "prepare" && argc == 6) return prepare(argv[2], std::atoll(argv[3]), argv[4], argv[5]);
        if (mode == "topng" && argc == 4) return toPNG(argv[2], argv[3]);
        if (mode == "synth" && argc == 4) return synth(argv[2], argv[3]);
        return usage();
    } catch (const std::exception& error) {
        std::cerr << "mirelo_encode: " << error.what() << "\n";
        return 1;
    }
}
