// The source is opened without blocking and checked to be a regular file before it is read.
#include "SourceFile.h"

#include "mirelo/platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace mirelo::pipeline {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int code) {
    throw std::filesystem::filesystem_error("cannot read the source", path, std::error_code(code, std::generic_category()));
}

}  // namespace

std::vector<std::uint8_t> readSourceFile(const std::filesystem::path& path) {
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) fail(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(path, errno);
    if (S_ISDIR(info.st_mode)) fail(path, EISDIR);
    if (!S_ISREG(info.st_mode)) fail(path, EINVAL);

    std::vector<std::uint8_t> bytes;
    // The size may change while we read; it only sizes the first allocation.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(path, errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace mirelo::pipeline
