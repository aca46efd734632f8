// Opaque byte strings (bookmarks and the like) and their standard base64 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mirelo/platform/Base64.h"

namespace mirelo {

using Bytes = std::vector<std::uint8_t>;

// Whether an optimiser's output gives way to its untouched source: always when it is larger, and when metadata
// is kept also at the same size, where rewriting gains nothing.
inline bool sourceBeatsOutput(std::size_t outputSize, std::size_t sourceSize, bool keepMetadata) {
    return outputSize > sourceSize || (keepMetadata && outputSize == sourceSize);
}

}  // namespace mirelo
