// A generated photo-like test image (gradients, texture and noise) shared by the encoder benchmarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::bench {

struct SampleImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, opaque, tightly packed
};

// Deterministic for a given size.
SampleImage makePhotoLike(int width, int height);

bool writePpm(const SampleImage& image, const std::string& path);

// Binary 8-bit PPM only; sides and the pixel count are bounded before anything is allocated.
std::optional<SampleImage> readPpm(const std::string& path);

}  // namespace mirelo::bench
