// Builds the photo-like benchmark image: soft gradients, a few smooth shapes, fine texture and sensor-like noise.
#include "SampleImage.h"

#include <cmath>
#include <random>

namespace mirelo::bench {

SampleImage makePhotoLike(int width, int height) {
    SampleImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    std::mt19937 random(2024);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    const auto clamp = [](float v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f); };
    for (int y = 0; y < height; ++y) {
        const float fy = float(y) / height;
        for (int x = 0; x < width; ++x) {
            const float fx = float(x) / width;
            // Sky-to-ground gradient, a soft disc and a ripple texture stand in for photographic content.
            const float disc = std::exp(-((fx - 0.6f) * (fx - 0.6f) + (fy - 0.4f) * (fy - 0.4f)) * 18.0f);
            const float ripple = 12.0f * std::sin(fx * 90.0f + std::sin(fy * 23.0f) * 3.0f);
            std::uint8_t* p = &image.rgba[(std::size_t(y) * width + x) * 4];
            p[0] = clamp(60 + 120 * fy + 70 * disc + ripple + noise(random));
            p[1] = clamp(110 + 60 * fx - 40 * fy + 50 * disc + 0.5f * ripple + noise(random));
            p[2] = clamp(200 - 150 * fy + 20 * disc + noise(random));
            p[3] = 255;
        }
    }
    return image;
}

}  // namespace mirelo::bench
