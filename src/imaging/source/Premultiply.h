// Straight to premultiplied alpha, in place, for the decoders whose libraries give straight alpha.
#pragma once

#include "mirelo/imaging/Bitmap.h"

namespace mirelo::imaging {

void premultiplyRow8(std::uint8_t* rgba, std::size_t pixels);
void premultiplyRow16(std::uint16_t* rgba, std::size_t pixels);
// Premultiplies an rgba8Premultiplied or rgba16Premultiplied bitmap that holds straight samples.
void premultiply(Bitmap& bitmap);

}  // namespace mirelo::imaging
