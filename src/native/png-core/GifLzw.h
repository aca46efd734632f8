// The GIF flavour of LZW: variable-width codes packed least significant bit first, with clear and end codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirelo::pngcore {

struct LzwDecoded {
    std::vector<std::uint8_t> indices;
    bool reachedEnd = false;  // the end-of-information code was read
};

// Decodes a code stream of minimum code size 2-8, producing at most `capacity` indices; nothing when the
// stream is malformed (an impossible code) or would produce more.
std::optional<LzwDecoded> lzwDecode(std::span<const std::uint8_t> codes, int minCodeSize, std::size_t capacity);

// How many bits it takes to write `value` (0 for 0): code and palette sizes both follow it.
constexpr int bitsFor(std::size_t value) {
    int bits = 0;
    for (; value; value >>= 1) ++bits;
    return bits;
}

// Encodes indices (each below 2^minCodeSize) into a complete code stream: a clear code first, the end code last.
std::vector<std::uint8_t> lzwEncode(std::span<const std::uint8_t> indices, int minCodeSize);

}  // namespace mirelo::pngcore
