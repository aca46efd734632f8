// lstat and stat as file attributes.
#include "mirelo/platform/FileStat.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace mirelo::platform {
namespace {

// Converts the system's stat record into two forms: attributes that describe an item, and a
// version whose fields can be compared to notice that a file changed. The public functions differ
// in whether they follow links, in whether they take a path or an open descriptor, and in how they
// report a missing file.
FileAttributes fromStat(const struct stat& st) {
    FileAttributes attributes;
    attributes.size = static_cast<std::uint64_t>(st.st_size);
    attributes.modified = referenceSeconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    attributes.identity = static_cast<std::uint64_t>(st.st_ino);
    attributes.device = static_cast<std::uint64_t>(st.st_dev);
    attributes.isDirectory = S_ISDIR(st.st_mode);
    attributes.isRegularFile = S_ISREG(st.st_mode);
    attributes.isSymbolicLink = S_ISLNK(st.st_mode);
    return attributes;
}

// Times become whole nanoseconds, so they compare exactly: 2 s and 5 ns give 2000000005. The
// change time also moves when the modification time is set back by hand.
FileVersion versionFromStat(const struct stat& st) {
    auto nanoseconds = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

}  // namespace

std::optional<FileVersion> readFileVersion(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only a missing file gives an absent version; other errors, such as a folder that may not
        // be searched, are thrown.
        if (errno == ENOENT) return std::nullopt;
        throw std::filesystem::filesystem_error("stat", path, std::error_code(errno, std::generic_category()));
    }
    return versionFromStat(st);
}

// Here every failure gives an absent version, so a caller cannot tell a missing file from an
// unreadable folder.
std::optional<FileVersion> readFileVersionOrNone(const std::filesystem::path& path) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return versionFromStat(st);
}

// Describes the file that is open, even if its name has since been given to another one.
FileVersion readFileVersion(int descriptor) {
    struct stat st {};
    if (::fstat(descriptor, &st) != 0)
        throw std::filesystem::filesystem_error("fstat", std::error_code(errno, std::generic_category()));
    return versionFromStat(st);
}

// For example, 978307201 seconds and 500000000 nanoseconds give 1.5; earlier times than the
// subtracted constant come out negative.
double referenceSeconds(std::time_t seconds, long nanoseconds) {
    // Whole seconds first, then the fraction: one fixed computation per (seconds, nanoseconds).
    return static_cast<double>(static_cast<std::int64_t>(seconds) - 978307200) +
           static_cast<double>(nanoseconds) / 1e9;
}

// A symbolic link is described itself, so a link with a missing target still has attributes.
FileAttributes readFileAttributes(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::filesystem::filesystem_error("lstat", path, std::error_code(errno, std::generic_category()));
    return fromStat(st);
}

// The target is described, so isSymbolicLink is false here and a link with a missing target
// throws.
FileAttributes readFileAttributesFollowingLinks(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::filesystem::filesystem_error("stat", path, std::error_code(errno, std::generic_category()));
    return fromStat(st);
}

}  // namespace mirelo::platform
