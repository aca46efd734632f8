// Whole-file atomic replacement and whole-file reading.
#include "mirelo/platform/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace mirelo::platform {
namespace {

// Replaces a file by writing a temporary one in the same folder, flushing it and renaming it over
// the destination, so a reader opening the name finds the old or the new contents, not a partial
// write. Until the rename the destination is untouched, and a failed step removes the temporary
// file before throwing. Reading goes through one descriptor holder and one loop that serves both
// bytes and text.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Gives sixteen hex digits, two for each of eight random bytes. When the system's random source
// does not deliver all eight, a generator kept per thread supplies them.
std::string randomHex() {
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        thread_local std::mt19937_64 fallback{std::random_device{}()};
        for (auto& b : bytes) b = static_cast<unsigned char>(fallback());
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text.push_back(hex[b >> 4]);
        text.push_back(hex[b & 0xF]);
    }
    return text;
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes) {
    std::filesystem::path folder = destination.parent_path();
    if (folder.empty()) folder = ".";
    std::filesystem::path temporary;
    int fd = -1;
    // Only a name that is already taken leads to another try, with sixteen names at most; other
    // errors throw at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // The temporary file sits beside the destination because a rename cannot cross file
        // systems.
        temporary = folder / ("." + destination.filename().string() + "." + randomHex() + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) fail("open", temporary, errno);
    }
    if (fd < 0) fail("open", temporary, EEXIST);

    // The error arrives as an argument, so errno has been read before close and unlink can change
    // it. fail does not return, which also ends the write loop.
    auto abandon = [&](const char* what, int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(what, temporary, error);
    };
    // Keep the permissions of the file being replaced.
    struct stat existing {};
    // The mode given to open is reduced by the umask, while fchmod sets the bits as they are. For
    // a new destination the mode from open remains.
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);

    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon("write", errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (::fsync(fd) != 0) abandon("fsync", errno);
    // abandon is not used from here on, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail("close", temporary, error);
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail("rename", destination, error);
    }
    // Make the rename itself durable; a failure here does not undo the replacement.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void writeFileAtomically(const std::filesystem::path& destination, std::string_view text) {
    writeFileAtomically(destination,
                        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

// An open file for reading, closed when it goes out of scope.
class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        // A throwing constructor means the destructor does not run, so it never closes an invalid
        // descriptor.
        if (fd_ < 0) fail("open", path, errno);
    }
    ~ReadDescriptor() { ::close(fd_); }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads an open file to its end into `out`.
template <class Buffer>
void readAll(const ReadDescriptor& file, const std::filesystem::path& path, Buffer& out) {
    struct stat st {};
    // The size is only a hint for reserving memory. The loop reads until the end, so a file that
    // grows or reports size zero is still read whole.
    if (::fstat(file.get(), &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", path, errno);
        }
        if (n == 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
}

}  // namespace

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    const ReadDescriptor file(path);
    std::vector<std::uint8_t> bytes;
    readAll(file, path, bytes);
    return bytes;
}

std::string readTextFile(const std::filesystem::path& path) {
    const ReadDescriptor file(path);
    std::string text;
    readAll(file, path, text);
    return text;
}

VersionedText readVersionedTextFile(const std::filesystem::path& path) {
    const ReadDescriptor file(path);
    VersionedText result;
    // The version is taken from the same open file and before the text. Taken afterwards, it could
    // pair old text with the version of a later write.
    result.version = readFileVersion(file.get());
    readAll(file, path, result.text);
    return result;
}

bool isNoSuchFile(const std::exception& error) {
    // filesystem_error derives from system_error, so the errors thrown by the functions above are
    // recognised here too.
    if (auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code() == std::errc::no_such_file_or_directory;
    return false;
}

}  // namespace mirelo::platform
