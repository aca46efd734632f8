// Small text helpers shared by the sanitiser and the optimiser: Unicode-aware trimming, ASCII case.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace mirelo::svg {

// Length in bytes of the white space or line break (Unicode separators included) starting at `pos`, or 0.
std::size_t spaceLengthAt(std::string_view text, std::size_t pos);
// Length in bytes of the white space or line break ending just before `end`, or 0.
std::size_t spaceLengthBefore(std::string_view text, std::size_t end);

// Without leading and trailing white space and line breaks.
std::string_view trimmed(std::string_view text);
bool isBlank(std::string_view text);

std::string asciiLowered(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix);

bool isValidUTF8(std::span<const unsigned char> bytes);

}  // namespace mirelo::svg
