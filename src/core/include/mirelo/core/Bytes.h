// Opaque byte strings (bookmarks and the like) and their standard base64 text.
#pragma once

#include <cstdint>
#include <vector>

#include "mirelo/platform/Base64.h"

namespace mirelo {

using Bytes = std::vector<std::uint8_t>;

}  // namespace mirelo
