// Mean absolute differences between pixel runs.
#include "ImageDistance.h"

#include <algorithm>
#include <cstdlib>

namespace mirelo::testing {

// Sums the absolute byte differences over the whole pixels that both runs have, then divides by
// the number of samples compared.
double meanAbsoluteDifference(std::span<const std::uint8_t> a, std::size_t aPixelBytes,
                              std::span<const std::uint8_t> b, std::size_t bPixelBytes, std::size_t firstChannel,
                              std::size_t channels) {
    // Both pixel sizes must be above 0. With 8 bytes at 4 per pixel and 9 at 3, min(2, 3) = 2
    // pixels are compared.
    const std::size_t pixels = std::min(a.size() / aPixelBytes, b.size() / bPixelBytes);
    if (pixels == 0 || channels == 0) return 0;
    double total = 0;
    for (std::size_t p = 0; p < pixels; ++p)
        for (std::size_t c = firstChannel; c < firstChannel + channels; ++c)
            total += std::abs(int{a[p * aPixelBytes + c]} - int{b[p * bPixelBytes + c]});
    return total / (static_cast<double>(pixels) * static_cast<double>(channels));
}

}  // namespace mirelo::testing
