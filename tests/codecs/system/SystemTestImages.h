// Bitmaps with a recognisable layout for the system writer tests.
#pragma once

#include "mirelo/imaging/Bitmap.h"

#include <cstdint>
#include <cstring>

namespace mirelo::testimages {

// Red, green, blue and white quadrants (left-right, top-bottom), premultiplied with the given alpha.
inline Bitmap quadrants(std::int64_t w, std::int64_t h, std::uint8_t alpha = 255) {
    Bitmap b(w, h, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            const std::uint8_t c[3] = {static_cast<std::uint8_t>(!right || bottom ? 255 : 0),
                                       static_cast<std::uint8_t>(right ? 255 : 0),
                                       static_cast<std::uint8_t>(bottom ? 255 : 0)};
            std::uint8_t* p = b.row(y) + 4 * x;
            for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>((c[i] * alpha + 127) / 255);
            p[3] = alpha;
        }
    return b;
}

// The pixel's four bytes (8-bit layouts).
struct Pixel {
    int r, g, b, a;
};
inline Pixel at(const Bitmap& b, std::int64_t x, std::int64_t y) {
    const std::uint8_t* p = b.row(y) + b.bytesPerPixel() * x;
    return {p[0], p[1], p[2], p[3]};
}

inline bool near(Pixel p, int r, int g, int b, int tolerance = 24) {
    auto close = [&](int a, int e) { return a >= e - tolerance && a <= e + tolerance; };
    return close(p.r, r) && close(p.g, g) && close(p.b, b);
}

}  // namespace mirelo::testimages
