// Decode + resize of a 24-megapixel photo to 1600 px wide, in megapixels of source per second.
// `bench_imaging --write-photo=PATH` writes the test photo and exits (the comparison script uses it).
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/ImageSource.h"
#include "mirelo/imaging/Resampler.h"

#include "SyntheticPhoto.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using mirelo::ByteString;

// Measures JPEG decoding, resizing and the two together on one generated photo, plus the
// enlargement of a 16-bit bitmap. The photo is made on first use and kept for the whole process;
// the benchmarks that need it fetch it before their timed loops, so its cost stays out of the
// results. main either writes that photo to a file and exits, or hands the arguments to the
// benchmark library.
constexpr int photoWidth = 6000, photoHeight = 4000;

const ByteString& photo() {
    static const ByteString bytes = mirelo::bench::syntheticPhotoJPEG(photoWidth, photoHeight);
    return bytes;
}

mirelo::ResizeSpec width1600() {
    mirelo::ResizeSpec rule;
    rule.mode = mirelo::ResizeMode::width;
    rule.value = 1600;
    return rule;
}

void setRate(benchmark::State& state) {
    // The library multiplies the value by the iterations and divides by the time: 24 megapixels an
    // iteration at 0.1 s each gives 240 MP/s.
    state.counters["MP/s"] = benchmark::Counter(photoWidth * double(photoHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void DecodeAndResize(benchmark::State& state) {
    const ByteString& bytes = photo();
    for (auto _ : state) {
        // Created inside the loop, so opening the JPEG counts towards the time as well.
        auto source = mirelo::ImageSource::create(bytes);
        mirelo::DecodedImage image{source->image(0), source->properties(0), mirelo::ImageFormat::jpeg, 1, std::nullopt};
        auto result = mirelo::ImageProcessor::resize(std::move(image), width1600(), mirelo::ResizeFit::cover, false);
        // Makes the compiler treat the result as used, so it cannot drop the work that produced
        // it.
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
    // Decoded once before the loop, which leaves only the resampling to be timed.
    const mirelo::Bitmap bitmap = source->image(0);
    for (auto _ : state) {
        // 1067 keeps the photo's 3:2 shape at this width: 4000 * 1600 / 6000 = 1066.7, rounded up.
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
    // Counts output pixels, 1.92 megapixels an iteration, where setRate counts source pixels; the
    // two rates are not directly comparable.
    state.counters["MP/s"] = benchmark::Counter(1600 * 1200 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One iteration handles a whole 24-megapixel photo, so a longer minimum time gives more rounds to
// average over.
BENCHMARK(DecodeAndResize)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(UpscaleLanczos16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string flag = "--write-photo=";
    for (int i = 1; i < argc; ++i) {
        // Compares only the 14 characters of the flag; what follows them in the same argument is
        // the path. The search runs before the library starts, so no benchmark runs in this mode.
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
