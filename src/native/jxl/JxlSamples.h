// Turning the premultiplied four-sample frames of the C interface into the samples libjxl is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirelo::native::jxl {

// With alpha: straight colour beside the alpha sample (libjxl 0.7 drops the premultiplied flag, and
// would otherwise label premultiplied colour as straight). Without alpha: the first three samples.
// Samples are 8-bit, or 16-bit little-endian.
void prepareSamples(const std::uint8_t* pixels, std::size_t pixelCount, std::uint32_t bitsPerSample, bool withAlpha,
                    std::vector<std::uint8_t>& out);

}  // namespace mirelo::native::jxl
