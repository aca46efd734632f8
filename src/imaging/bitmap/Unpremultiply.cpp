// Premultiplied RGBA8 rows made straight in place.
#include "mirelo/imaging/Unpremultiply.h"

namespace mirelo {

void unpremultiplyRow8(std::uint8_t* p, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const std::uint32_t a = p[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = straightSample8(p[c], a);
    }
}

}  // namespace mirelo
