// How visible the colour detail is that halving the chroma resolution would throw away.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirelo::native::jpeg {

// Per 16x16 region: the root mean square red-green error that averaging each 2x2 cell's Cb and Cr
// leaves (grey levels), over 4 plus a tenth of the region's luma cell detail, which masks it; the
// result is the 16-norm over regions, so a few regions of fine colour detail on flat luma decide it.
// One sequential pass over the RGBX pixels: the value never depends on threads.
float chromaLossVisibility(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride);

}  // namespace mirelo::native::jpeg
