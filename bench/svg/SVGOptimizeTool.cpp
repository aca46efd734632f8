// Optimises SVG files into a folder and prints "<input bytes> <output bytes> <milliseconds> <name>" for each.
#include "mirelo/codecs/SVGCodec.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

// Runs each input in turn through the optimiser, timing only the optimise call and not the read or
// the write. An input that throws is reported on standard error and counted, and the loop moves on
// to the next, so the exit status is 1 when at least one failed and 2 for a usage error.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: svg_optimize_tool OUT_DIR IN.svg...\n");
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path input = argv[i];
        std::ifstream in(input, std::ios::binary);
        // A file that cannot be opened gives an empty vector here, so the optimiser is handed
        // empty input.
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        try {
            const auto start = std::chrono::steady_clock::now();
            const auto out =
                mirelo::SVGCodec::optimize(bytes, mirelo::ResizeSpec{}, mirelo::ResizeFit::contain, false, false);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::ofstream(outDir / input.filename(), std::ios::binary)
                .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
            std::printf("%zu %zu %.3f %s\n", bytes.size(), out.size(), ms, input.filename().c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", input.c_str(), error.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
