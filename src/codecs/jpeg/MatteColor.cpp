// Parsing the matte colour and flattening premultiplied pixels onto it.
#include "mirelo/codecs/MatteColor.h"

#include "mirelo/imaging/Drawing.h"

#include <array>
#include <charconv>

namespace mirelo {

// Digits fill the number from the right, so "FF8000" gives 255, 128, 0, a short "F0" gives 0, 0,
// 240, and with eight digits the top two are dropped.
MatteColor MatteColor::parse(std::string_view hex) {
    // from_chars takes no plus sign, so one is removed here; a second one still fails the parse.
    if (!hex.empty() && hex.front() == '+') hex.remove_prefix(1);
    std::uint32_t value = 0;
    const char* end = hex.data() + hex.size();
    // from_chars refuses signs, prefixes and overflow, and we demand that it consume every character.
    const auto [stop, error] = std::from_chars(hex.data(), end, value, 16);
    if (hex.empty() || error != std::errc{} || stop != end) return {};
    return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
}

// Sends the colour through converted() as a one-pixel bitmap, so no colour maths is repeated here.
MatteColor MatteColor::inSpace(const ColorSpace& space) const {
    if (space == ColorSpace::sRGB()) return *this;
    Bitmap swatch(1, 1, PixelLayout::rgbx8, ColorSpace::sRGB());
    std::uint8_t* p = swatch.row(0);
    p[0] = red, p[1] = green, p[2] = blue, p[3] = 255;
    const Bitmap there = converted(swatch, PixelLayout::rgbx8, space);
    return {there.row(0)[0], there.row(0)[1], there.row(0)[2]};
}

namespace {

// The matte's share under each alpha value: round(m × (255 − a) / 255).
std::array<std::uint8_t, 256> matteShare(std::uint8_t m) {
    std::array<std::uint8_t, 256> share{};
    // Adding 127 before the division rounds to nearest: m = 200 at a = 128 gives (25400 + 127) /
    // 255 = 100.
    for (unsigned a = 0; a < 256; ++a) share[a] = static_cast<std::uint8_t>((m * (255 - a) + 127) / 255);
    return share;
}

// With valid premultiplied input the sum stays within 255. The clamp matters when a colour exceeds
// its alpha: 200 at alpha 100 on white would be 355 and wrap to 99.
std::uint8_t sum(std::uint8_t colour, std::uint8_t share) {
    const unsigned total = unsigned{colour} + share;
    return static_cast<std::uint8_t>(total > 255 ? 255 : total);
}

}  // namespace

void flattenOnMatte(std::uint8_t* rgba, std::int64_t width, std::int64_t height, std::size_t stride,
                    MatteColor matte) {
    if (rgba == nullptr || width < 1 || height < 1) return;
    const auto red = matteShare(matte.red);
    const auto green = matteShare(matte.green);
    const auto blue = matteShare(matte.blue);
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* p = rgba + static_cast<std::size_t>(y) * stride;
        for (std::int64_t x = 0; x < width; ++x, p += 4) {
            const std::uint8_t a = p[3];
            // The share at alpha 255 is 0, so skipping opaque pixels changes nothing.
            if (a == 255) continue;
            p[0] = sum(p[0], red[a]);
            p[1] = sum(p[1], green[a]);
            p[2] = sum(p[2], blue[a]);
            p[3] = 255;
        }
    }
}

}  // namespace mirelo
