// Temporary output files held under an exclusive lock: a kill drops the lock, so a later sweep knows the file
// is nobody's.
#include "TemporaryOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "PosixError.h"
#include "mirelo/core/Uuid.h"

namespace mirelo::pipeline {
namespace {

constexpr std::string_view prefix = ".mirelo-";
constexpr std::string_view suffix = ".tmp";

int lockExclusive(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

TemporaryOutput::TemporaryOutput(const std::filesystem::path& folder) {
    for (;;) {
        path_ = folder / (std::string(prefix) + Uuid::random().string() + std::string(suffix));
        fd_ = platform::FileDescriptor(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd_.valid()) throw posixError(errno);
        // A volume without locks cannot be swept safely; its sweeps never get a lock either.
        const bool locked = lockExclusive(fd_.get(), true) == 0;
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0) {
            const int error = errno;
            ::unlink(path_.c_str());
            throw posixError(error);
        }
        device_ = static_cast<std::uint64_t>(info.st_dev);
        inode_ = static_cast<std::uint64_t>(info.st_ino);
        // A sweep may have taken the new file for a stale one between the creation and the lock.
        if (!locked || info.st_nlink > 0) return;
        fd_.reset();
    }
}

TemporaryOutput::~TemporaryOutput() {
    // Unlinked while still locked, so no sweep can meet it unlocked.
    if (!moved_) ::unlink(path_.c_str());
}

void TemporaryOutput::write(std::span<const std::uint8_t> data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd_.get(), data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw posixError(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd_.get()) != 0) throw posixError(errno);
}

bool isTemporaryOutputName(std::string_view name) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return Uuid::parse(middle).has_value();
}

void removeStaleTemporaryOutputs(const std::filesystem::path& folder) {
    platform::DirectoryStream listing(::opendir(folder.c_str()));
    if (!listing) return;
    const int folderFd = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!isTemporaryOutputName(entry->d_name)) continue;
        platform::FileDescriptor fd(::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid()) continue;
        struct stat held {};
        if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
        if (lockExclusive(fd.get(), false) != 0) continue;  // its owner is alive, or locks are not kept here
        // Only the file that was locked goes, never one that took the name since.
        struct stat named {};
        if (::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(held, named)) continue;
        ::unlinkat(folderFd, entry->d_name, 0);
    }
}

}  // namespace mirelo::pipeline
