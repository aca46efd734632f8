// Small text helpers shared by the sanitiser and the optimiser: blank text, ASCII case. Unicode white
// space is core's (mirelo/core/Text.h), so the SVG rules trim exactly as the rest of the product does.
#pragma once

#include <string>
#include <string_view>

#include "mirelo/core/Text.h"

namespace mirelo::svg {

// Nothing but white space and line breaks.
bool isBlank(std::string_view text);

std::string asciiLowered(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix);

}  // namespace mirelo::svg
