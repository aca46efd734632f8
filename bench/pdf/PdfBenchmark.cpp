// Throughput of PDFCodec::compress on generated documents of image pages, per quality level.
#include "mirelo/codecs/PDFCodec.h"

#include "PdfFixtures.h"

#include <benchmark/benchmark.h>

namespace {

// The document is built on the first call and shared by later runs at each level. An image 800
// pixels wide drawn 288 points (4 inches) wide comes to 200 pixels per inch.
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

// Screenshot-like pages: PNG-predicted Flate images with soft masks, as PDFs made from PNGs hold them.
const mirelo::testing::Bytes& predictedPages() {
    static const mirelo::testing::Bytes document = [] {
        mirelo::testing::PdfBuilder builder;
        for (int page = 0; page < 8; ++page) {
            QPDFObjectHandle image = builder.addPredictedImage(800, 600, 3, true);
            // 800 pixels over 576 points (8 inches) is 100 pixels per inch, half the density of
            // the pages in imagePages.
            builder.addPage("q 576 0 0 432 18 180 cm /Im0 Do Q",
                            mirelo::testing::PdfBuilder::xobjectResources({{"/Im0", image}}));
        }
        return builder.bytes();
    }();
    return document;
}

// Shared body of both benchmarks. The source is passed in ready-made, so building it stays outside
// the timed loop.
void compress(benchmark::State& state, const mirelo::testing::Bytes& source) {
    const auto quality = static_cast<mirelo::Quality>(state.range(0));
    mirelo::CancellationFlag flag;
    // Kept outside the loop because each output is destroyed with its iteration; the ratio comes
    // from the last one.
    std::size_t outputBytes = 0;
    for (auto _ : state) {
        auto output = mirelo::PDFCodec::compress(source, quality, false, flag);
        outputBytes = output.size();
        benchmark::DoNotOptimize(output.data());
    }
    // Throughput counts input bytes, while the ratio is output over input, so lower means smaller
    // files.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
    state.counters["ratio"] = static_cast<double>(outputBytes) / static_cast<double>(source.size());
}

void compressLevel(benchmark::State& state) { compress(state, imagePages()); }
void compressPredicted(benchmark::State& state) { compress(state, predictedPages()); }

// Registers one run for each level from 1 to 5, which compress reads back through range(0).
BENCHMARK(compressLevel)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(compressPredicted)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
