// Appending whole lines with fsync, reading the complete lines past an offset, and emptying the file.
#include "mirelo/platform/AppendFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::platform {
namespace {

// Keeps a file of newline-terminated lines that can be appended to, read from a byte offset and
// emptied. An append first cuts off a last line that lacks its "\n", so new text starts on a line
// boundary. A read returns text only up to the last "\n", together with the offset where the next
// read should begin. System-call failures leave as filesystem_error, carrying the errno value that
// the caller passes in.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A folder, pipe or device is reported as EINVAL under "open", because the sizes and offsets used
// here only make sense for a regular file.
struct stat statOf(int fd, const std::filesystem::path& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) fail("fstat", path, errno);
    if (!S_ISREG(info.st_mode)) fail("open", path, EINVAL);
    return info;
}

// Reads exactly `size` bytes at `offset` into `out` (fewer only when the file is shorter).
void readAt(int fd, const std::filesystem::path& path, std::uint64_t offset, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", path, errno);
        }
        // Zero means the file ended before `size` bytes; without this exit the loop would never
        // finish.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
}

// Where the file's complete lines end: after its last "\n", read backwards from the end.
std::uint64_t endOfCompleteLines(int fd, const std::filesystem::path& path, std::uint64_t size) {
    constexpr std::uint64_t chunk = 65536;
    std::string block;
    for (std::uint64_t end = size; end > 0;) {
        // With a size of 100000 the first block covers 34464 to 100000 and the second 0 to 34464.
        // A "\n" at index 10 of the first block gives 34475, the offset just after it.
        const std::uint64_t start = end > chunk ? end - chunk : 0;
        readAt(fd, path, start, static_cast<std::size_t>(end - start), block);
        if (const auto newline = block.rfind('\n'); newline != std::string::npos) return start + newline + 1;
        end = start;
    }
    return 0;
}

}  // namespace

std::uint64_t appendLines(const std::filesystem::path& path, std::string_view lines) {
    // Reading is needed to inspect the last byte. O_APPEND places each write at the current end,
    // which is also right after the file was cut below.
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.valid()) fail("open", path, errno);
    const std::uint64_t size = static_cast<std::uint64_t>(statOf(file.get(), path).st_size);
    if (size > 0) {
        std::string last;
        readAt(file.get(), path, size - 1, 1, last);
        // A file holding "a\nbc" has size 4 and ends in "c"; its complete lines end at 2, so it is
        // cut to "a\n". A file with no "\n" at all is cut to nothing.
        if (last != "\n") {
            const std::uint64_t whole = endOfCompleteLines(file.get(), path, size);
            if (::ftruncate(file.get(), static_cast<off_t>(whole)) != 0) fail("ftruncate", path, errno);
        }
    }
    for (std::size_t done = 0; done < lines.size();) {
        const ssize_t n = ::write(file.get(), lines.data() + done, lines.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(file.get()) != 0) fail("fsync", path, errno);
    const std::uint64_t after = static_cast<std::uint64_t>(statOf(file.get(), path).st_size);
    if (!file.close()) fail("close", path, errno);
    return after;
}

std::optional<LinesRead> readLinesFrom(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t maximum) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, so that statOf gets to
    // refuse it.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid()) {
        if (errno == ENOENT) return std::nullopt;
        fail("open", path, errno);
    }
    const struct stat info = statOf(file.get(), path);
    LinesRead read;
    read.device = static_cast<std::uint64_t>(info.st_dev);
    read.inode = static_cast<std::uint64_t>(info.st_ino);
    read.size = static_cast<std::uint64_t>(info.st_size);
    read.end = offset;
    // Nothing new, or a file now shorter than `offset`: the text stays empty and `end` stays at
    // `offset`. This also keeps the subtraction below from wrapping.
    if (read.size <= offset) return read;
    if (read.size - offset > maximum) fail("read", path, EFBIG);
    readAt(file.get(), path, offset, static_cast<std::size_t>(read.size - offset), read.text);
    const auto newline = read.text.rfind('\n');
    // From offset 10, "ab\ncd" is cut to "ab\n" and `end` becomes 13, so "cd" is read again once
    // its line is complete.
    read.text.resize(newline == std::string::npos ? 0 : newline + 1);
    read.end = offset + read.text.size();
    return read;
}

void emptyFile(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.valid()) {
        if (errno == ENOENT) return;
        fail("open", path, errno);
    }
    if (::ftruncate(file.get(), 0) != 0) fail("ftruncate", path, errno);
    if (::fsync(file.get()) != 0) fail("fsync", path, errno);
    if (!file.close()) fail("close", path, errno);
}

}  // namespace mirelo::platform
