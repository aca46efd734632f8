// JPEG encoding of prepared RGBX pixels through the native bridge, failing with CodecError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mirelo/core/Format.h"

namespace mirelo {

// Caller-owned pixels: 4 bytes each (red, green, blue, ignored), rows `stride` bytes apart, top first.
struct RgbxPixels {
    const std::uint8_t* data = nullptr;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::size_t stride = 0;
};

class JpegliEncoder {
public:
    // A progressive, Huffman-optimised JPEG at quality 0-100 with `icc` embedded (APP2 "ICC_PROFILE").
    // Throws CodecError::encodingFailed: "jpegli quality" before any work for a quality outside
    // 0-100, "jpegli status " and the bridge's status when the bridge fails.
    static std::vector<std::uint8_t> encode(const RgbxPixels& pixels, std::int64_t quality,
                                            std::span<const std::uint8_t> icc);

    // A one-component JPEG of one byte per pixel, rows `stride` bytes apart, with the same failures; grey JPEG
    // carries no profile, and readers take its samples as sRGB greys.
    static std::vector<std::uint8_t> encodeGrey(std::span<const std::uint8_t> samples, std::int64_t width,
                                                std::int64_t height, std::size_t stride, std::int64_t quality);

    // The level's quality: 55, 70, 80, 86 and 94 for levels 1 to 5.
    static std::vector<std::uint8_t> encode(const RgbxPixels& pixels, Quality quality,
                                            std::span<const std::uint8_t> icc) {
        return encode(pixels, jpegliParameter(quality), icc);
    }
};

}  // namespace mirelo
