// Throughput of mirl_png_compress per level and of mirl_gif_compress, on images made here.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "mirl_png_core.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A smooth photo-like RGBA image with mild noise.
Bytes photo(int w, int h) {
    // The noise comes from a generator with a fixed seed, so each run compresses the same pixels
    // and results can be compared.
    Bytes rgba(std::size_t(w) * h * 4);
    unsigned state = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            unsigned char* p = rgba.data() + (std::size_t(y) * w + x) * 4;
            // The shift keeps the top three bits, noise of 0 to 7 on a wave between 28 and 228.
            // Green keeps two bits, so its noise is 0 to 3.
            p[0] = static_cast<unsigned char>(128 + 100 * std::sin(x * 0.02) + (state >> 29));
            p[1] = static_cast<unsigned char>(128 + 100 * std::cos(y * 0.03) + (state >> 30));
            p[2] = static_cast<unsigned char>((x + y) / 4 % 256);
            p[3] = 255;
        }
    return rgba;
}

Bytes encodePng(const Bytes& rgba, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed, and the second call writes into a
    // buffer of that size. The row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

void compressPng(benchmark::State& state) {
    const int side = 512;
    const Bytes file = encodePng(photo(side, side), side, side);
    const int level = int(state.range(0));
    size_t length = 0;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        mirl_png_compress(file.data(), file.size(), level, &out, &length);
        benchmark::DoNotOptimize(out);
        // Each iteration gets a new buffer from the library and must free it, or memory grows with
        // the iteration count.
        mirl_png_free(out);
    }
    state.counters["ratio"] = double(length) / double(file.size());
    // Throughput counts raw pixels, 512 * 512 * 4 = 1,048,576 bytes per iteration, whereas the
    // ratio above is against the PNG file's size.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * side * side * 4);
}
BENCHMARK(compressPng)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

// Output callback for giflib: UserData is the vector passed to EGifOpen, and returning the full
// length reports that everything was written.
int writeToVector(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + length);
    return length;
}

Bytes animatedGif(int side, int frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToVector, &error);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i / 2)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, side, side, 8, 0, map);
    std::vector<GifPixelType> row(side);
    for (int f = 0; f < frames; ++f) {
        // The null colour map makes the frame use the global palette set in the screen descriptor.
        EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr);
        for (int y = 0; y < side; ++y) {
            // Draws squares of 8 × 8 pixels in diagonal bands; each frame raises every index by
            // one, so all pixels change between frames.
            for (int x = 0; x < side; ++x) row[x] = GifPixelType((x / 8 + y / 8 + f) % 256);
            EGifPutLine(gif, row.data(), side);
        }
    }
    // Closing writes the GIF trailer, so `out` is complete only after this call. It also frees
    // `gif`, but not `map`, which giflib copied and which is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

void compressGif(benchmark::State& state) {
    const Bytes file = animatedGif(256, 10);
    size_t length = 0;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        mirl_gif_compress(file.data(), file.size(), false, int(state.range(0)), &out, &length);
        benchmark::DoNotOptimize(out);
        mirl_png_free(out);
    }
    state.counters["ratio"] = double(length) / double(file.size());
}
// Only the lowest and the highest level are measured.
BENCHMARK(compressGif)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
