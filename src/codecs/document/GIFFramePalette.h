// One GIF frame's own colour table: exact when it has few colours, quantised otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mirelo::gifwrite {

struct IndexedFrame {
    std::vector<std::uint8_t> indices;        // one per pixel
    std::vector<std::uint8_t> palette;        // RGB triples, at most 256 entries
    std::optional<std::uint8_t> transparent;  // the index of fully transparent pixels
};

// Pixels below half alpha become the transparent index; the others keep their colour exactly when at most
// 256 (255 beside transparency) colours are used, else map to the nearest of a quantised table.
IndexedFrame indexFrame(const std::vector<std::uint8_t>& straightRGBA, std::size_t pixelCount);

}  // namespace mirelo::gifwrite
