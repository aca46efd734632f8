// Orders two build strings the way people read versions: "1.10" is newer than "1.9", "2.0b1" older than "2.0".
#pragma once

#include <string_view>

namespace mirelo::update {

// 1 when `a` is the newer build, -1 when `b` is, 0 when they are the same.
int compareVersions(std::string_view a, std::string_view b);

}  // namespace mirelo::update
