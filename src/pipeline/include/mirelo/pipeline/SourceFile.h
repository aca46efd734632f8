// Reading a source file whole, refusing anything that is not a regular file.
#pragma once

#include "mirelo/core/Format.h"

#include <filesystem>
#include <vector>

namespace mirelo::pipeline {

// Throws std::filesystem::filesystem_error: the open or read error, EISDIR for a folder, and EINVAL for
// a pipe, device or socket (which could block the read for ever).
std::vector<std::uint8_t> readSourceFile(const std::filesystem::path& path);

}  // namespace mirelo::pipeline
