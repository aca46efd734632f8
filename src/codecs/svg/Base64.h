// Base64 as data: URLs carry it: decoding that skips characters outside the alphabet, plain encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::svg {

// Characters outside the alphabet (line breaks, spaces, stray punctuation) are skipped. Nothing when the
// remaining characters with their padding are not a whole number of quadruples, or data follows padding.
std::optional<std::vector<std::uint8_t>> base64DecodeLenient(std::string_view text);

// Standard alphabet with padding, no line breaks.
std::string base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace mirelo::svg
