// One conversion of a large JPEG through the codecs, timed; peak memory is measured around it by the script.
// `bench_large_convert write PATH SIDE` writes a SIDE × SIDE photo; `bench_large_convert convert PATH FORMAT`
// decodes it, encodes it as FORMAT (jpeg or webp) at level 3 and prints "seconds megapixels bytes".
#include "SyntheticPhoto.h"
#include "mirelo/codecs/ImageCodec.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

int write(const std::string& path, int side) {
    const mirelo::ByteString bytes = mirelo::bench::syntheticPhotoJPEG(side, side);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}

int convert(const std::string& path, const std::string& format) {
    std::ifstream in(path, std::ios::binary);
    const mirelo::ByteString bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto target = mirelo::imageFormatFromRaw(format);
    if (!target) return 2;
    const auto start = std::chrono::steady_clock::now();
    try {
        mirelo::DecodedImage image = mirelo::ImageCodec::decode(bytes);
        const double megapixels = double(image.image.width()) * double(image.image.height()) / 1e6;
        const mirelo::ByteString out =
            mirelo::ImageCodec::encode(std::move(image), *target, mirelo::Quality::balanced, false, "FFFFFF");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.3f %.1f %zu\n", seconds, megapixels, out.size());
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "failed: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 4) return write(argv[2], std::atoi(argv[3]));
    if (mode == "convert" && argc == 4) return convert(argv[2], argv[3]);
    std::cerr << "usage: bench_large_convert write PATH SIDE | convert PATH jpeg|webp\n";
    return 2;
}
