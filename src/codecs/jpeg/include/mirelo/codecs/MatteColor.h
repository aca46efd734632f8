// The matte a JPEG is flattened onto, parsed from its six hexadecimal digits, and the flattening itself.
#pragma once

#include "mirelo/imaging/ColorSpace.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mirelo {

struct MatteColor {
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
    bool operator==(const MatteColor&) const = default;

    // An unsigned 32-bit hexadecimal number (either case, optional leading "+", no "#"); red, green and
    // blue are bits 16-23, 8-15 and 0-7. Anything that does not parse gives white.
    static MatteColor parse(std::string_view hex);

    // The matte is given in sRGB; this is the same colour in `space`, the space the pixels are flattened in.
    MatteColor inSpace(const ColorSpace& space) const;
};

// Composes premultiplied RGBA pixels onto the matte in place: each pixel becomes red, green, blue
// and an opaque fourth byte, ready for JpegliEncoder. The matte is given in the pixels' colour space (see inSpace).
void flattenOnMatte(std::uint8_t* rgba, std::int64_t width, std::int64_t height, std::size_t stride,
                    MatteColor matte);

}  // namespace mirelo
