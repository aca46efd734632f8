// The rate side of the trellis: AC symbol counts of a coded image and the Huffman code lengths they imply.
#pragma once

#include <array>
#include <cstdint>

namespace mirelo::native::jpeg {

// Counts of the 256 AC symbols (run << 4 | size; 0x00 end of block, 0xF0 sixteen zeros).
struct AcSymbolCounts {
    std::array<std::uint64_t, 256> counts{};

    void add(const AcSymbolCounts& other);
    // Counts the symbols one block of quantised coefficients (natural order) is coded with.
    void addBlock(const std::int16_t* natural);
};

// Bits of each AC symbol's code in the optimal length-limited Huffman code for `counts`; symbols that
// never occurred cost a little more than the longest code, so the trellis may still choose them.
struct AcCosts {
    std::array<float, 256> bits{};
};

AcCosts acCostsFrom(const AcSymbolCounts& counts);

// Bits of the magnitude category of a coefficient value (0 for 0).
inline int magnitudeBits(int value) {
    unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

}  // namespace mirelo::native::jpeg
