// Small images and awkward file-system items made by the tests themselves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace mirelo::testing {

// An opaque RGB PNG with a pattern that differs by `seed`, creating parent folders.
void writePNG(const std::filesystem::path& path, int width = 64, int height = 64, int seed = 0);

// Folders nested below `parent` until the path passes PATH_MAX, so the innermost one cannot be
// examined by path even by root; returns the first folder of the chain.
std::filesystem::path makeTooDeepFolder(const std::filesystem::path& parent, const std::string& name);
// Removes such a chain (and anything else) without building over-long paths.
void removeTree(const std::filesystem::path& path);

}  // namespace mirelo::testing
