// Whether JPEG data decodes in full, established without making pixels.
#pragma once

#include <cstdint>
#include <span>

namespace mirelo::imaging {

// True when libjpeg reads the header and entropy-decodes every coefficient of every scan to the end of the
// image without an error or running out of data: what a full decode to pixels would find, without the
// inverse transform, upsampling and colour conversion.
bool jpegDecodes(std::span<const std::uint8_t> data);

}  // namespace mirelo::imaging
