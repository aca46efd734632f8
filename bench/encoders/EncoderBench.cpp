// Google Benchmark runs of mirl_jpeg_encode and mirl_webp_encode_rgba per quality level on a 3 MP photo-like image.
#include <benchmark/benchmark.h>
#include <webp/types.h>

#include <array>
#include <cstdint>

#include "SampleImage.h"
#include "mirl_jpeg.h"
#include "mirl_webp.h"

namespace mirelo::bench {
namespace {

// Times the JPEG and WebP encoders in memory on one generated picture at levels 1 to 5. Each
// benchmark makes the picture before its timed loop, so the loop covers the encode and the release
// of its result. A failed encode marks the run as failed and leaves the loop.
constexpr int sampleWidth = 2048;
constexpr int sampleHeight = 1536;
// Level 1 reads index 0, so level 3 means quality 80. The WebP call takes the level itself and
// needs no table.
constexpr std::array<int, 5> jpegQualityByLevel{55, 70, 80, 86, 94};

void jpegEncode(benchmark::State& state) {
    const SampleImage image = makePhotoLike(sampleWidth, sampleHeight);
    const int quality = jpegQualityByLevel[static_cast<std::size_t>(state.range(0) - 1)];
    std::size_t bytes = 0;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        size_t size = 0;
        if (mirl_jpeg_encode(image.rgba.data(), image.width, image.height, std::size_t(image.width) * 4, quality,
                             nullptr, 0, &out, &size) != MIRL_JPEG_OK) {
            state.SkipWithError("mirl_jpeg_encode failed");
            break;
        }
        bytes = size;
        mirl_jpeg_free(out);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["bpp"] = 8.0 * double(bytes) / (double(image.width) * image.height);
    // Items are pixels, 3145728 for each iteration, so the items rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * std::int64_t{image.width} * image.height);
}

void webpEncode(benchmark::State& state) {
    const SampleImage image = makePhotoLike(sampleWidth, sampleHeight);
    const auto level = static_cast<std::int32_t>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        size_t size = 0;
        if (mirl_webp_encode_rgba(image.rgba.data(), image.width, image.height, std::size_t(image.width) * 4, level,
                                  &out, &size) != MIRL_WEBP_OK) {
            state.SkipWithError("mirl_webp_encode_rgba failed");
            break;
        }
        bytes = size;
        mirl_webp_free(out);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["bpp"] = 8.0 * double(bytes) / (double(image.width) * image.height);
    state.SetItemsProcessed(state.iterations() * std::int64_t{image.width} * image.height);
}

BENCHMARK(jpegEncode)->DenseRange(1, 5)->ArgName("level")->Unit(benchmark::kMillisecond);
// Wall time also counts work that an encoder does on other threads; the default is the CPU time of
// the benchmark's own thread.
BENCHMARK(webpEncode)->DenseRange(1, 5)->ArgName("level")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mirelo::bench

BENCHMARK_MAIN();
