// Half-resolution chroma planes chosen for how a decoder scales them back up, not by plain averaging.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BlockLayout.h"
#include "BlockTransform.h"

namespace mirelo::native::jpeg {

// Cb and Cr at half resolution both ways over the padded MCU area (width halfWidth), samples beyond
// the picture's own chroma repeating its last column and row.
struct HalfChroma {
    std::size_t halfWidth = 0;
    std::array<std::vector<float>, 2> planes;
};

// Starts from the 2x2 means and then, `refinements` times, adds to every sample `gain` times the mean
// error that remains in its 2x2 pixels once the plane is scaled back up the way decoders do (each
// output pixel 9/16 its nearest sample, 3/16 each of the two next along the axes, 1/16 the diagonal,
// edges repeated). Plain means blur colour edges twice, once here and once in that upscaling; the
// refinement takes the first blur back. Rows split over `threads`; the result never depends on them.
HalfChroma halveChroma(const RgbxImage& image, const FrameLayout& layout, int refinements, float gain, int threads);

}  // namespace mirelo::native::jpeg
