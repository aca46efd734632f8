// A photo-like JPEG made on the spot, so the imaging benchmarks need no sample files.
#include "SyntheticPhoto.h"

#include "ImageFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mirelo::bench {

ByteString syntheticPhotoJPEG(int width, int height) {
    // The fixture asks for every pixel once, row by row, so the noise runs on from pixel to pixel.
    std::uint32_t seed = 12345;
    const fixtures::Pattern photo = [&](int x, int y) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        const double u = x / double(width), v = y / double(height);
        const auto sample = [](double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); };
        return fixtures::RGBA{sample(128 + 100 * std::sin(6 * u + 2 * v) + noise),
                              sample(120 + 90 * std::cos(4 * v - u) + noise), sample(90 + 80 * std::sin(9 * u * v) + noise),
                              255};
    };
    return fixtures::jpeg(width, height, photo, false, {}, 90, false);
}

}  // namespace mirelo::bench
