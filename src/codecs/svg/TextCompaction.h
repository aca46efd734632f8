// The optimiser's pure text rewrites; each returns its input when it cannot make it shorter or safer.
#pragma once

#include <string>
#include <string_view>

namespace mirelo::svg {

// "#RRGGBB" (after trimming) lower-cased and, when the digits pair up, shortened to "#rgb".
std::string compactColor(std::string_view text);
// A number with an optional unit of letters or "%": no "+", no redundant zeros, "0" without a unit.
std::string compactScalar(std::string_view text);
// An inline style of plain declarations, rewritten as name:value;name:value.
std::string compactStyle(std::string_view text);
// Path data without arcs, rewritten with the fewest separators.
std::string compactPath(std::string_view text);

// The number rules shared by scalars and path numbers, on a number without exponent.
std::string compactNumber(std::string_view number);

}  // namespace mirelo::svg
