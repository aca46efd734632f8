// A photo-like JPEG made on the spot, so the imaging benchmarks need no sample files.
#include "SyntheticPhoto.h"

#include "ImageFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mirelo::bench {

ByteString syntheticPhotoJPEG(int width, int height) {
    // The library's default 4:2:0 subsampling stays, as in a camera photo.
    const auto configure = [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 90, TRUE); };
    std::uint32_t seed = 12345;  // the noise runs on from row to row
    const auto fill = [&](int y, std::uint8_t* row) {
        const auto sample = [](double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); };
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            const double u = x / double(width), v = y / double(height);
            row[3 * x] = sample(128 + 100 * std::sin(6 * u + 2 * v) + noise);
            row[3 * x + 1] = sample(120 + 90 * std::cos(4 * v - u) + noise);
            row[3 * x + 2] = sample(90 + 80 * std::sin(9 * u * v) + noise);
        }
    };
    return fixtures::compressJpeg(width, height, 3, JCS_RGB, configure, fill);
}

}  // namespace mirelo::bench
