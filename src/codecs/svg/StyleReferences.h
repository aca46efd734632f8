// Finds the url(...) references in style text the way the sanitiser reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirelo::svg {

struct StyleReference {
    std::string reference;  // what url() names, trimmed
    std::string property;   // the CSS property whose value it begins ("fill: url(#a)"), lower-cased; else empty
};

// Each url( ... ) in order, matched case-insensitively as url\(\s*['"]?([^)'"]+)['"]?\s*\) would be,
// with the captured reference trimmed. A linear scan: no backtracking blow-up on long style text.
std::vector<StyleReference> styleURLReferences(std::string_view text);

}  // namespace mirelo::svg
