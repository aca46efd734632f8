// Premultiplication with correct rounding (x·a/255 rounded to nearest).
#include "source/Premultiply.h"

namespace mirelo::imaging {

// Opaque pixels are skipped since scaling by 255/255 changes nothing; alpha itself stays as it
// was.
void premultiplyRow8(std::uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const std::uint32_t a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t t = p[c] * a + 128;
            // Adding t >> 8 turns the division by 256 into a rounded one by 255: 255 at alpha 254
            // gives t = 64898, then 65151 >> 8 = 254, where t >> 8 alone gives 253.
            p[c] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
        }
    }
}

void premultiplyRow16(std::uint16_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const std::uint64_t a = p[3];
        if (a == 65535) continue;
        // The 64-bit alpha keeps the product out of int, which 65535 × 65535 would overflow.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint16_t>((p[c] * a + 32767) / 65535);
    }
}

// Run once per bitmap, as a second pass would scale the colours by alpha again; other layouts are
// left untouched.
void premultiply(Bitmap& bitmap) {
    const auto w = static_cast<std::size_t>(bitmap.width());
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        if (bitmap.layout() == PixelLayout::rgba16Premultiplied)
            premultiplyRow16(reinterpret_cast<std::uint16_t*>(bitmap.row(y)), w);
        else if (bitmap.layout() == PixelLayout::rgba8Premultiplied)
            premultiplyRow8(bitmap.row(y), w);
    }
}

}  // namespace mirelo::imaging
