// Finds the url(...) references in style text the way the sanitiser reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirelo::svg {

// Each url( ... ) in order, matched case-insensitively as url\(\s*['"]?([^)'"]+)['"]?\s*\) would be,
// with the captured reference trimmed. A linear scan: no backtracking blow-up on long style text.
std::vector<std::string> styleURLReferences(std::string_view text);

}  // namespace mirelo::svg
