// Atomic replacement of a whole file: a temporary file in the same folder (O_EXCL), written, fsynced
// and renamed over the destination. The destination is never written in place; a failure leaves it as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/platform/FileStat.h"

namespace mirelo::platform {

// Throws std::filesystem::filesystem_error. The folder must exist. New files get 0666 minus the umask.
void writeFileAtomically(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& destination, std::string_view text);

// Reads a whole file; throws std::filesystem::filesystem_error (ENOENT for a missing file).
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
std::string readTextFile(const std::filesystem::path& path);

// A whole file together with the version of the file that was read (the same open file, so a
// concurrent atomic replace cannot pair one file's bytes with another's version).
struct VersionedText {
    std::string text;
    FileVersion version;
};
VersionedText readVersionedTextFile(const std::filesystem::path& path);

// True for the error a missing file gives (ENOENT).
bool isNoSuchFile(const std::exception& error);

}  // namespace mirelo::platform
