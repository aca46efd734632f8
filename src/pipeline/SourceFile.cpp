// The source is opened without blocking and checked to be a regular file before it is read.
#include "mirelo/pipeline/SourceFile.h"

#include "mirelo/platform/FileDescriptor.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirelo::pipeline {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int code) {
    throw std::filesystem::filesystem_error("cannot read the source", path, std::error_code(code, std::generic_category()));
}

// Opens without blocking (a FIFO would otherwise hang the open) and refuses all but regular files.
platform::FileDescriptor openRegularFile(const std::filesystem::path& path, struct stat& info) {
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) fail(path, errno);
    if (::fstat(fd.get(), &info) != 0) fail(path, errno);
    if (S_ISDIR(info.st_mode)) fail(path, EISDIR);
    if (!S_ISREG(info.st_mode)) fail(path, EINVAL);
    return fd;
}

// Reads into `bytes` from `filled` on; grows the buffer only while `grow` is set, else stops when full.
std::size_t readInto(const platform::FileDescriptor& fd, const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                     bool grow) {
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (!grow) break;
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path, errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

}  // namespace

std::vector<std::uint8_t> readSourceFile(const std::filesystem::path& path) {
    struct stat info {};
    const platform::FileDescriptor fd = openRegularFile(path, info);
    std::vector<std::uint8_t> bytes;
    // The size may change while we read; it only sizes the first allocation.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    bytes.resize(readInto(fd, path, bytes, true));
    return bytes;
}

SourceHeader readSourceHeader(const std::filesystem::path& path, std::size_t maximum) {
    struct stat info {};
    const platform::FileDescriptor fd = openRegularFile(path, info);
    SourceHeader header;
    header.fileSize = static_cast<std::uint64_t>(info.st_size);
    header.bytes.resize(std::min<std::uint64_t>(maximum, header.fileSize));
    header.bytes.resize(readInto(fd, path, header.bytes, false));
    return header;
}

}  // namespace mirelo::pipeline
