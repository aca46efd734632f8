// How the folder scan compares paths: resolved forms, component lists, canonical equivalence.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::app::paths {

// Absolute, with "." and ".." and redundant or trailing separators removed; links are not resolved.
std::filesystem::path standardised(const std::filesystem::path& path);
// Symbolic links resolved as far as the path exists, then standardised.
std::filesystem::path resolvedForm(const std::filesystem::path& path);

// The key under which a path is compared for equality: its composed text (core's canonicalComposed).
std::string key(const std::filesystem::path& path);

// "/" followed by the names, each composed. The file-system root is the single component "/".
using Components = std::vector<std::string>;
Components components(const std::filesystem::path& path);

// `inner` begins with every component of `outer` (equal paths count as inside).
bool liesInside(const Components& inner, const Components& outer);

}  // namespace mirelo::app::paths
