// Encode time and output size of mirl_avif_encode_rgba and mirl_jxl_encode_rgba at every level.
// MIRELO_BENCH_RGBA=<file> with MIRELO_BENCH_SIZE=<w>x<h> measures a raw straight RGBA8 image instead
// of the generated ones (bench/avifjxl/compare.sh passes the same picture to the peer tools).
#include "mirl_avif.h"
#include "mirl_jxl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Times the AVIF and JPEG XL encoders on a list of RGBA pictures at levels 1 to 5. main fills a
// static list first, registers one benchmark for each picture, codec and level, and only then lets
// the library read its flags and run them. The registered lambdas hold references into that list,
// so it must not grow, shrink or go away before the runs end. Each benchmark encodes from memory,
// frees the result inside the timed loop and reports the size of its last output.
struct Picture {
    std::string name;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // straight alpha
};

// A photo-like field: smooth gradients, a few hard edges and mild noise, opaque.
Picture generated(std::uint32_t width, std::uint32_t height) {
    Picture p{"generated" + std::to_string(width), width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // The multiplication wraps modulo 2^32, and the fixed seed makes the picture the same
            // on each run.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the noise lies between -8 and 7.
            const int noise = static_cast<int>(seed >> 28) - 8;
            std::uint8_t* px = &p.rgba[(std::size_t{y} * width + x) * 4];
            const bool block = ((x / 64) + (y / 64)) % 2 == 0;
            // The sum is unsigned: with x = 0 and noise = -8 it wraps to 4294967288, which
            // clamp<int> takes as -8 and raises to 0.
            px[0] = static_cast<std::uint8_t>(std::clamp<int>(x * 255 / width + noise, 0, 255));
            px[1] = static_cast<std::uint8_t>(std::clamp<int>(y * 255 / height + noise, 0, 255));
            px[2] = static_cast<std::uint8_t>(block ? 200 : 40);
            px[3] = 255;
        }
    return p;
}

std::vector<Picture> pictures() {
    std::vector<Picture> out;
    if (const char* file = std::getenv("MIRELO_BENCH_RGBA")) {
        Picture p{"input", 0, 0, {}};
        if (const char* size = std::getenv("MIRELO_BENCH_SIZE"))
            std::sscanf(size, "%ux%u", &p.width, &p.height);
        std::ifstream in(file, std::ios::binary);
        p.rgba.assign(std::istreambuf_iterator<char>(in), {});
        // Width and height stay 0 without a readable size, which refuses the file. Otherwise the
        // length must match exactly, 16 bytes for 2x2, because the encoders are told to expect
        // rows of width * 4 bytes.
        if (p.width && p.height && p.rgba.size() == std::size_t{p.width} * p.height * 4) out.push_back(std::move(p));
        else std::fprintf(stderr, "ignoring %s: size does not match MIRELO_BENCH_SIZE\n", file);
    }
    out.push_back(generated(256, 256));
    out.push_back(generated(1024, 768));
    return out;
}

void avifEncode(benchmark::State& state, const Picture& p, int level) {
    std::size_t size = 0;
    for (auto _ : state) {
        std::uint8_t* out = nullptr;
        if (mirl_avif_encode_rgba(p.rgba.data(), p.width, p.height, std::size_t(p.width) * 4, level, nullptr, 0,
                                  nullptr, 0, nullptr, 0, &out, &size) != MIRL_AVIF_OK)
            state.SkipWithError("encode failed");
        mirl_avif_free(out);
    }
    state.counters["bytes"] = static_cast<double>(size);
    // Bits per pixel: 49152 bytes for 1024x768 are 393216 bits over 786432 pixels, or 0.5.
    state.counters["bpp"] = size * 8.0 / (double(p.width) * p.height);
}

void jxlEncode(benchmark::State& state, const Picture& p, int level) {
    // The frame encoder takes premultiplied samples; these pictures are opaque, so they pass as they are.
    const MirlJXLFrame frame{p.rgba.data(), p.rgba.size(), 0};
    std::size_t size = 0;
    for (auto _ : state) {
        std::uint8_t* out = nullptr;
        if (mirl_jxl_encode_rgba(&frame, 1, p.width, p.height, 8, false, 0, level, nullptr, 0, nullptr, 0, nullptr, 0,
                                 &out, &size) != MIRL_JXL_OK)
            state.SkipWithError("encode failed");
        mirl_jxl_free(out);
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["bpp"] = size * 8.0 / (double(p.width) * p.height);
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<Picture> all = pictures();
    for (const Picture& p : all)
        for (int level = 1; level <= 5; ++level) {
            // level is captured by value because the loop variable is gone by the time the
            // benchmark runs.
            benchmark::RegisterBenchmark(("avif/" + p.name + "/level" + std::to_string(level)).c_str(),
                                         [&p, level](benchmark::State& s) { avifEncode(s, p, level); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("jxl/" + p.name + "/level" + std::to_string(level)).c_str(),
                                         [&p, level](benchmark::State& s) { jxlEncode(s, p, level); })
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
