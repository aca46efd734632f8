// Reading a source file, whole or its first bytes, refusing anything that is not a regular file.
#pragma once

#include "mirelo/core/Format.h"

#include <filesystem>
#include <vector>

namespace mirelo::pipeline {

// Throws std::filesystem::filesystem_error: the open or read error, EISDIR for a folder, and EINVAL for
// a pipe, device or socket (which could block the read for ever).
std::vector<std::uint8_t> readSourceFile(const std::filesystem::path& path);

// The first bytes of a source, at most `maximum`, under the same opening rules, with the file's size.
struct SourceHeader {
    std::vector<std::uint8_t> bytes;
    std::uint64_t fileSize = 0;
    bool whole() const { return bytes.size() >= fileSize; }
};
SourceHeader readSourceHeader(const std::filesystem::path& path, std::size_t maximum);

}  // namespace mirelo::pipeline
