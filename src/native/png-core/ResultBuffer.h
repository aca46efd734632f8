// Hands a finished file across the C boundary as a malloc block sized exactly to its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirelo::pngcore {

// Null when the bytes are empty or the allocation fails; otherwise *outLength is set.
std::uint8_t* releaseToCaller(const std::vector<std::uint8_t>& bytes, std::size_t* outLength);

}  // namespace mirelo::pngcore
