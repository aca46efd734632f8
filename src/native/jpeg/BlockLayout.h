// The block geometry of the three colour components: sampling factors, blocks per side, the zigzag order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mirelo::native::jpeg {

inline constexpr int blockSize = 64;

// Natural (row-major) index of each zigzag position.
inline constexpr std::array<std::uint8_t, blockSize> zigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct ComponentLayout {
    int horizontal = 1;  // sampling factors
    int vertical = 1;
    std::uint32_t blocksWide = 0;  // blocks that carry picture (the library pads the MCUs itself)
    std::uint32_t blocksHigh = 0;
};

// Luma and two chroma components; chroma halved both ways when `subsampled`.
struct FrameLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool subsampled = false;
    std::array<ComponentLayout, 3> components;

    int mcuSide() const { return subsampled ? 16 : 8; }
    std::uint32_t mcuColumns() const { return (width + mcuSide() - 1) / mcuSide(); }
    std::uint32_t mcuRows() const { return (height + mcuSide() - 1) / mcuSide(); }
};

FrameLayout frameLayout(std::uint32_t width, std::uint32_t height, bool subsampled);

}  // namespace mirelo::native::jpeg
