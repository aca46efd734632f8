// Time of sanitise-and-rasterise and of the SVG optimiser on real icons.
#include "IconSet.h"
#include "mirelo/codecs/SVGCodec.h"

#include <benchmark/benchmark.h>

namespace {

// Loaded on the first call and then shared by both benchmarks, so they work on the same set of at
// most eight icons.
const std::vector<mirelo::bench::Icon>& icons() {
    static const auto set = mirelo::bench::loadIcons(8);
    return set;
}

void optimizeIcons(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& icon : icons()) {
            auto out =
                mirelo::SVGCodec::optimize(icon.bytes, mirelo::ResizeSpec{}, mirelo::ResizeFit::contain, false, false);
            benchmark::DoNotOptimize(out.data());
            // Adds up input bytes over all iterations, which is why the total below is not
            // multiplied by the iteration count.
            bytes += icon.bytes.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(optimizeIcons)->Unit(benchmark::kMillisecond);

void rasterizeIcons(benchmark::State& state) {
    // The argument is both width and height of the box, so 64 asks for a fit within 64 × 64.
    const mirelo::ResizeSpec box{mirelo::ResizeMode::dimensions, 100, state.range(0), state.range(0)};
    for (auto _ : state) {
        for (const auto& icon : icons()) {
            // Caught for each icon, so one failure does not keep the remaining icons from being
            // rasterised.
            try {
                auto raster =
                    mirelo::SVGCodec::rasterize(icon.bytes, box, mirelo::ResizeFit::contain, true, std::nullopt);
                benchmark::DoNotOptimize(raster.image.image.data().data());
            } catch (const std::exception&) {
                // An icon the sanitiser refuses still counts its time.
            }
        }
    }
}
BENCHMARK(rasterizeIcons)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
