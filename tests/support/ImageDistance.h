// The one image-distance helper: how far apart two runs of 8-bit pixels are, per channel sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mirelo::testing {

// The mean absolute difference of `channels` samples per pixel, starting at `firstChannel`, between
// the pixels of `a` (each `aPixelBytes` long) and as many of `b` (each `bPixelBytes` long): 0 for
// equal pixels, at most 255.
double meanAbsoluteDifference(std::span<const std::uint8_t> a, std::size_t aPixelBytes,
                              std::span<const std::uint8_t> b, std::size_t bPixelBytes, std::size_t firstChannel,
                              std::size_t channels);

}  // namespace mirelo::testing
