// Premultiplied alpha divided back out of colour samples: rounded to nearest, capped at full scale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirelo {

// c × 255 / a rounded to nearest, at most 255; a is 1–255 (for 255 the sample comes back unchanged).
constexpr std::uint8_t straightSample8(std::uint32_t c, std::uint32_t a) {
    const std::uint32_t v = (c * 255u + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}

// c × 65535 / a rounded to nearest, at most 65535; a is 1–65535.
constexpr std::uint16_t straightSample16(std::uint64_t c, std::uint64_t a) {
    const std::uint64_t v = (c * 65535u + a / 2) / a;
    return static_cast<std::uint16_t>(v > 65535u ? 65535u : v);
}

// Four-sample RGBA8 pixels made straight in place; fully transparent and opaque pixels are left as they are.
void unpremultiplyRow8(std::uint8_t* rgba, std::size_t pixels);

}  // namespace mirelo
