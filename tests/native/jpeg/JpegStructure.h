// Test helpers for JPEG: a photo-like RGBX fixture, the marker structure read from the bytes, a libjpeg decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirelo::testing {

// Smooth gradients with a little noise, 4 bytes a pixel, the fourth set to `fourth`.
std::vector<std::uint8_t> photoLike(int width, int height, std::size_t stride, std::uint8_t fourth,
                                    int noiseAmplitude = 6);

struct JpegComponent {
    int id = 0;
    int horizontal = 0;
    int vertical = 0;
};

struct JpegStructure {
    std::vector<std::uint8_t> frameMarkers;  // the SOFn marker bytes seen (C0, C2, ...)
    std::vector<JpegComponent> components;
    int huffmanTables = 0;       // DHT segments
    int scans = 0;               // SOS segments
    int luminanceQuantSum = 0;   // sum of the 64 entries of quantisation table 0
    int iccChunks = 0;           // APP2 "ICC_PROFILE" segments
    std::vector<std::uint8_t> icc;  // their payloads joined in sequence order
    bool endsWithEoi = false;
};

// Walks every segment, skipping entropy-coded data; absent when the structure is broken.
std::optional<JpegStructure> readJpegStructure(const std::vector<std::uint8_t>& jpeg);

struct DecodedRgb {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 3 bytes each, tightly packed
};

// Absent when libjpeg reports an error.
std::optional<DecodedRgb> decodeJpeg(const std::vector<std::uint8_t>& jpeg);

}  // namespace mirelo::testing
