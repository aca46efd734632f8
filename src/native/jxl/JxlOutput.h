// Draining a closed libjxl encoder into one growing byte buffer.
#pragma once

#include <jxl/encode.h>

#include <cstdint>
#include <vector>

namespace mirelo::native::jxl {

// Starts at 64 KiB and doubles while libjxl asks for more; false on any other status.
bool drainEncoder(JxlEncoder* encoder, std::vector<std::uint8_t>& output);

}  // namespace mirelo::native::jxl
