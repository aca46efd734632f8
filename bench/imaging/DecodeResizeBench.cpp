// Decode + resize of a 24-megapixel photo to 1600 px wide, in megapixels of source per second.
// `bench_imaging --write-photo=PATH` writes the test photo and exits (the comparison script uses it).
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/Resampler.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using mirelo::ByteString;

constexpr int photoWidth = 6000, photoHeight = 4000;

// Smooth gradients with fine noise, so the JPEG is about as costly to decode as a real photo.
ByteString makePhoto() {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = photoWidth;
    info.image_height = photoHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(photoWidth * 3);
    std::uint32_t seed = 12345;
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < photoWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double u = x / double(photoWidth), v = y / double(photoHeight);
            row[3 * x] = static_cast<std::uint8_t>(std::clamp(128 + 100 * std::sin(6 * u + 2 * v) + noise, 0.0, 255.0));
            row[3 * x + 1] = static_cast<std::uint8_t>(std::clamp(120 + 90 * std::cos(4 * v - u) + noise, 0.0, 255.0));
            row[3 * x + 2] = static_cast<std::uint8_t>(std::clamp(90 + 80 * std::sin(9 * u * v) + noise, 0.0, 255.0));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    ByteString out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

const ByteString& photo() {
    static const ByteString bytes = makePhoto();
    return bytes;
}

mirelo::ResizeSpec width1600() {
    mirelo::ResizeSpec rule;
    rule.mode = mirelo::ResizeMode::width;
    rule.value = 1600;
    return rule;
}

void setRate(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(photoWidth * double(photoHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void DecodeAndResize(benchmark::State& state) {
    const ByteString& bytes = photo();
    for (auto _ : state) {
        auto source = mirelo::ImageSource::create(bytes);
        mirelo::DecodedImage image{source->image(0), source->properties(0), mirelo::ImageFormat::jpeg, 1, std::nullopt};
        auto result = mirelo::ImageProcessor::resize(std::move(image), width1600(), mirelo::ResizeFit::cover, false);
        benchmark::DoNotOptimize(result.image.image.data().data());
    }
    setRate(state);
}

void DecodeOnly(benchmark::State& state) {
    const ByteString& bytes = photo();
    for (auto _ : state) {
        auto source = mirelo::ImageSource::create(bytes);
        auto bitmap = source->image(0);
        benchmark::DoNotOptimize(bitmap.data().data());
    }
    setRate(state);
}

void ResizeOnly(benchmark::State& state) {
    auto source = mirelo::ImageSource::create(photo());
    const mirelo::Bitmap bitmap = source->image(0);
    for (auto _ : state) {
        auto out = mirelo::resample(bitmap, 1600, 1067, {0, 0, 1600, 1067});
        benchmark::DoNotOptimize(out.data().data());
    }
    setRate(state);
}

void UpscaleLanczos16(benchmark::State& state) {
    mirelo::Bitmap small(800, 600, mirelo::PixelLayout::rgba16Premultiplied, mirelo::ColorSpace::sRGB());
    for (auto _ : state) {
        auto out = mirelo::resample(small, 1600, 1200, {0, 0, 1600, 1200});
        benchmark::DoNotOptimize(out.data().data());
    }
    state.counters["MP/s"] = benchmark::Counter(1600 * 1200 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(DecodeAndResize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(UpscaleLanczos16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string flag = "--write-photo=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0) {
            std::ofstream out(argv[i] + flag.size(), std::ios::binary);
            const ByteString& bytes = photo();
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return out ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
