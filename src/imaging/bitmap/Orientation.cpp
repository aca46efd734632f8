// The eight EXIF orientations as pixel moves.
#include "mirelo/imaging/Orientation.h"

#include <cstring>

namespace mirelo {

// Rearranges whole pixels so that an image stored in any of the eight EXIF orientations reads
// upright. The sides swap for 5 to 8, and that size fixes both the output buffer and its row
// stride. Each source row is then walked once and laid along an output row or column. Pixels move
// as groups of bpp bytes, so samples are never interpreted.
OrientedSize orientedSize(std::int64_t width, std::int64_t height, std::int64_t orientation) {
    if (orientation >= 5 && orientation <= 8) return {height, width};
    return {width, height};
}

ByteString orientPixels(std::span<const std::uint8_t> pixels, std::int64_t width, std::int64_t height,
                        std::size_t bpp, std::size_t bytesPerRow, std::int64_t orientation) {
    const auto [outW, outH] = orientedSize(width, height, orientation);
    ByteString out(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) * bpp, 0);
    const std::size_t W = static_cast<std::size_t>(width), H = static_cast<std::size_t>(height);
    const std::size_t OW = static_cast<std::size_t>(outW);
    // Destination index = column + OW * row; each case gives the start and the step per source column.
    for (std::size_t y = 0; y < H; ++y) {
        // Source rows may carry padding; output rows are packed without it.
        const std::uint8_t* src = pixels.data() + y * bytesPerRow;
        // Signed, because a backward walk can end below zero: case 2 leaves start at -1 after row
        // 0.
        std::ptrdiff_t start = 0, step = 0;
        switch (orientation) {
            case 2: start = static_cast<std::ptrdiff_t>(W - 1 + OW * y); step = -1; break;
            case 3: start = static_cast<std::ptrdiff_t>(W - 1 + OW * (H - 1 - y)); step = -1; break;
            case 4: start = static_cast<std::ptrdiff_t>(OW * (H - 1 - y)); step = 1; break;
            case 5: start = static_cast<std::ptrdiff_t>(y); step = static_cast<std::ptrdiff_t>(OW); break;
            // For a 3 × 2 source OW is 2, so row 0 lands at indices 1, 3 and 5, the right-hand
            // column from the top down.
            case 6: start = static_cast<std::ptrdiff_t>(H - 1 - y); step = static_cast<std::ptrdiff_t>(OW); break;
            case 7: start = static_cast<std::ptrdiff_t>(H - 1 - y + OW * (W - 1)); step = -static_cast<std::ptrdiff_t>(OW); break;
            case 8: start = static_cast<std::ptrdiff_t>(y + OW * (W - 1)); step = -static_cast<std::ptrdiff_t>(OW); break;
            // Orientation 1 and values outside 1 to 8 copy the row straight; continue moves on to
            // the next source row.
            default: std::memcpy(out.data() + y * W * bpp, src, W * bpp); continue;
        }
        std::uint8_t* dst = out.data();
        if (bpp == 4) {
            for (std::size_t x = 0; x < W; ++x, start += step) std::memcpy(dst + start * 4, src + x * 4, 4);
        } else {
            for (std::size_t x = 0; x < W; ++x, start += step) std::memcpy(dst + start * static_cast<std::ptrdiff_t>(bpp), src + x * bpp, bpp);
        }
    }
    return out;
}

}  // namespace mirelo
