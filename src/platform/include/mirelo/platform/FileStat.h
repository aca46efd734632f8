// A file's size, modification time and file number, read with lstat (a final symbolic link is not followed).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>

namespace mirelo::platform {

struct FileAttributes {
    std::uint64_t size = 0;
    // Seconds since 1 January 2001 00:00:00 UTC, from st_mtim; the same file state always gives the same value.
    double modified = 0;
    std::uint64_t identity = 0;  // st_ino
    std::uint64_t device = 0;    // st_dev
    bool isDirectory = false;
    bool isRegularFile = false;
    bool isSymbolicLink = false;
};

// lstat of the path. Throws std::filesystem::filesystem_error with the errno (ENOENT for a missing
// item, EACCES when a folder on the way cannot be searched, ...).
FileAttributes readFileAttributes(const std::filesystem::path& path);

// stat of the path (links followed), same errors.
FileAttributes readFileAttributesFollowingLinks(const std::filesystem::path& path);

// Converts a timespec to seconds since 2001.
double referenceSeconds(std::time_t seconds, long nanoseconds);

}  // namespace mirelo::platform
