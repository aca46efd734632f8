// A file's size, modification time and file number, read with lstat (a final symbolic link is not followed).
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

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

// Which state of a file a reader saw: a file replaced atomically, or rewritten, differs in at least one
// field, so a copy parsed earlier is still current while its version is.
struct FileVersion {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileVersion&) const = default;
};

// stat of the path (links followed); no value when nothing is there. Other failures throw as below.
std::optional<FileVersion> readFileVersion(const std::filesystem::path& path);
// The same, with no value for any failure: for a caller that only compares versions.
std::optional<FileVersion> readFileVersionOrNone(const std::filesystem::path& path) noexcept;
// The version of an open file.
FileVersion readFileVersion(int descriptor);

// lstat of the path. Throws std::filesystem::filesystem_error with the errno (ENOENT for a missing
// item, EACCES when a folder on the way cannot be searched, ...).
FileAttributes readFileAttributes(const std::filesystem::path& path);

// stat of the path (links followed), same errors.
FileAttributes readFileAttributesFollowingLinks(const std::filesystem::path& path);

// Converts a timespec to seconds since 2001.
double referenceSeconds(std::time_t seconds, long nanoseconds);

}  // namespace mirelo::platform
