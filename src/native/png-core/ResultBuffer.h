// Hands a finished file across the C boundary as a malloc block sized exactly to its content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirelo::pngcore {

// Copies the bytes into a malloc block placed in *out / *outSize: MIRL_PNG_OK, or MIRL_PNG_FAILED when they
// are empty or the allocation fails (leaving both untouched).
std::int32_t releaseToCaller(const std::vector<std::uint8_t>& bytes, std::uint8_t** out, std::size_t* outSize);

}  // namespace mirelo::pngcore
