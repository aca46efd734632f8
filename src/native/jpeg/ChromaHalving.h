// Half-resolution chroma chosen for how a decoder scales it back up, not by plain averaging.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BlockLayout.h"
#include "BlockTransform.h"

namespace mirelo::native::jpeg {

// Per-thread working rows, reused from one MCU row to the next.
struct HalvingScratch {
    std::array<std::vector<float>, 2> means, current, next, across;
};

// Cb and Cr of MCU row `mcuRow` at half resolution both ways: 8 rows of `halfWidth` (the padded MCU
// width over two) samples each into out[0] and out[1], samples beyond the picture's own chroma
// repeating its last column and row. Starts from the 2x2 means m and then, `refinements` times, adds to
// every sample s `gain` times the mean error that remains in its 2x2 pixels once the plane is scaled
// back up the way decoders do (each pixel 9/16 its nearest sample, 3/16 each of the two next along the
// axes, 1/16 the diagonal, edges repeated). Plain means blur colour edges twice, once here and once in
// that upscaling; the refinement takes the first blur back. Each MCU row reads a few half rows beyond
// its own (one per refinement), so the rows can be done in any order and on any thread alike.
void halveChromaRow(const RgbxImage& image, const FrameLayout& layout, std::uint32_t mcuRow,
                    const ChromaHalving& settings, HalvingScratch& scratch, const std::array<float*, 2>& out);

}  // namespace mirelo::native::jpeg
