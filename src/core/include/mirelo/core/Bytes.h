// Opaque byte strings (bookmarks and the like) and their standard base64 text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo {

using Bytes = std::vector<std::uint8_t>;

// Standard base64 with padding.
std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict standard base64 with padding; no value for anything else (whitespace included).
std::optional<Bytes> base64Decode(std::string_view text);

// Whether an optimiser's output gives way to its untouched source: always when it is larger, and when metadata
// is kept also at the same size, where rewriting gains nothing.
inline bool sourceBeatsOutput(std::size_t outputSize, std::size_t sourceSize, bool keepMetadata) {
    return outputSize > sourceSize || (keepMetadata && outputSize == sourceSize);
}

}  // namespace mirelo
