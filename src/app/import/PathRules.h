// How the folder scan compares paths: resolved forms, component lists, and the order of names.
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

// The key under which a path is compared for equality: its bytes as the file system holds them. Names
// that differ only in Unicode normalisation (é as one code point, or e and a combining accent) are two
// files on Linux file systems, so they are never taken for one; normalisation only orders names.
std::string key(const std::filesystem::path& path);

// "/" followed by the names, exactly as stored. The file-system root is the single component "/".
using Components = std::vector<std::string>;
Components components(const std::filesystem::path& path);

// `inner` begins with every component of `outer` (equal paths count as inside).
bool liesInside(const Components& inner, const Components& outer);

}  // namespace mirelo::app::paths
