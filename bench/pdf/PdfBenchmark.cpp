// Throughput of PDFCodec::compress on a generated document of image pages, per quality level.
#include "mirelo/codecs/PDFCodec.h"

#include "PdfFixtures.h"

#include <benchmark/benchmark.h>

namespace {

const mirelo::testing::Bytes& imagePages() {
    static const mirelo::testing::Bytes document = [] {
        mirelo::testing::PdfBuilder builder;
        for (int page = 0; page < 8; ++page) {
            QPDFObjectHandle image = builder.addImage(800, 600, 3);
            builder.addPage("q 288 0 0 216 72 72 cm /Im0 Do Q BT /F1 12 Tf 72 700 Td (Page) Tj ET",
                            mirelo::testing::PdfBuilder::textResources({{"/Im0", image}}));
        }
        return builder.bytes();
    }();
    return document;
}

void compressLevel(benchmark::State& state) {
    const auto quality = static_cast<mirelo::Quality>(state.range(0));
    const auto& source = imagePages();
    mirelo::CancellationFlag flag;
    std::size_t outputBytes = 0;
    for (auto _ : state) {
        auto output = mirelo::PDFCodec::compress(source, quality, false, flag);
        outputBytes = output.size();
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["ratio"] = static_cast<double>(outputBytes) / static_cast<double>(source.size());
}

BENCHMARK(compressLevel)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
