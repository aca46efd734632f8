// An owned POSIX file descriptor, and the POSIX-domain error the pipeline throws for file calls.
#pragma once

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace mirelo::pipeline {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports close's own failure (where a delayed write error may surface).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// An error in the POSIX domain with errno as its code and no further information.
inline std::system_error posixError(int code) { return std::system_error(code, std::generic_category()); }

}  // namespace mirelo::pipeline
