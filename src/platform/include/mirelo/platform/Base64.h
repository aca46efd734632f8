// The one base64: standard alphabet with padding, a strict decoder and a lenient one for data: URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo {

// Standard alphabet with padding, no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict standard base64 with padding; no value for anything else (whitespace included).
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);
// Characters outside the alphabet (line breaks, spaces, stray punctuation) are skipped; what remains is
// read strictly: nothing when it is not a whole number of quadruples, or data follows padding.
std::optional<std::vector<std::uint8_t>> base64DecodeLenient(std::string_view text);

}  // namespace mirelo
