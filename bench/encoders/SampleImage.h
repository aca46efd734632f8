// A generated photo-like test image (gradients, texture and noise) shared by the encoder benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace mirelo::bench {

struct SampleImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, opaque, tightly packed
};

// Deterministic for a given size.
SampleImage makePhotoLike(int width, int height);

}  // namespace mirelo::bench
