// The ICC profile of the pixels a libjxl decoder emits.
#pragma once

#include <jxl/decode.h>

#include <cstdint>
#include <vector>

namespace mirelo::native::jxl {

// Empty when libjxl cannot give one. The decoder must have passed its colour encoding.
std::vector<std::uint8_t> dataColorProfile(const JxlDecoder* decoder);

}  // namespace mirelo::native::jxl
