// ImageProcessor.commit: a verified hidden temporary file, claimed under its final name in one atomic step.
#include "mirelo/pipeline/ImageProcessor.h"

#include "PosixError.h"
#include "mirelo/codecs/AVIFCodec.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/JXLCodec.h"
#include "mirelo/codecs/PDFCodec.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/core/Uuid.h"
#include "mirelo/imaging/JpegCheck.h"
#include "mirelo/platform/FileDescriptor.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirelo::ImageProcessor {
namespace {

using platform::FileDescriptor;
using pipeline::posixError;

// Removes the temporary file on every way out; after a rename there is nothing left to remove.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (created_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void markCreated(const struct stat& facts) {
        created_ = true;
        facts_ = facts;
    }
    const struct stat& facts() const { return facts_; }
    void markMoved() { created_ = false; }

private:
    std::filesystem::path path_;
    bool created_ = false;
    struct stat facts_ {};
};

void writeNewFile(TemporaryFile& file, std::span<const std::uint8_t> data) {
    FileDescriptor fd(::open(file.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) throw posixError(errno);
    struct stat facts {};
    if (::fstat(fd.get(), &facts) != 0) {
        const int error = errno;
        ::unlink(file.path().c_str());
        throw posixError(error);
    }
    file.markCreated(facts);
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd.get(), data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw posixError(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) throw posixError(errno);
    if (!fd.close()) throw posixError(errno);
}

// Reads at most limit bytes; a longer file shows up as a read-back of limit + 1 bytes.
ByteString readBack(const std::filesystem::path& path, std::size_t limit) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) throw posixError(errno);
    ByteString bytes(limit + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw posixError(errno);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

void verify(std::span<const std::uint8_t> written, std::span<const std::uint8_t> readBytes, ImageFormat format) {
    // A short or altered read-back means the volume did not keep what was written.
    if (!std::equal(written.begin(), written.end(), readBytes.begin(), readBytes.end()))
        throw ProcessingError::invalidOutput();
    if (format == ImageFormat::pdf) {
        PDFCodec::validate(readBytes);
        return;
    }
    // JPEG, AVIF and JPEG XL are decoded in full but not turned into a bitmap: a file that decodes is all
    // the check asks, and the pixels of a large output cost more than the rest of its commit. The errors
    // are the ones decoding throws.
    const bool fastCheck = format == ImageFormat::jpeg || format == ImageFormat::avif || format == ImageFormat::jxl;
    if (!fastCheck) {
        if (ImageCodec::decode(readBytes).format != format) throw ProcessingError::invalidOutput();
        return;
    }
    const std::optional<ImageFormat> detected = ImageCodec::inputFormat(readBytes);
    if (!detected) throw CodecError::invalidInput();
    if (*detected != format) throw ProcessingError::invalidOutput();
    if (format == ImageFormat::avif) return AVIFCodec::checkDecodes(readBytes);
    if (format == ImageFormat::jxl) return JXLCodec::checkDecodes(readBytes);
    if (!imaging::jpegDecodes(readBytes)) throw CodecError::invalidInput();
}

std::filesystem::path candidate(const std::filesystem::path& destination, std::uint64_t attempt) {
    if (attempt == 0) return destination;
    const std::string stem = destination.stem().string();
    const std::string extension = destination.extension().string();  // with its dot, or empty
    return destination.parent_path() / (stem + "_" + std::to_string(attempt) + extension);
}

// Claims the name only when nothing has it, in one atomic step. File systems without renameat2's
// no-replace flag get link(), which fails just the same when the name exists.
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::optional<std::filesystem::path> commit(std::span<const std::uint8_t> data,
                                            const std::filesystem::path& destination, ImageFormat format,
                                            bool overwrite, CollisionPolicy collision,
                                            const CancellationFlag& cancellation,
                                            const std::function<void(const PendingCommit&)>& beforeClaim) {
    TemporaryFile temporary(destination.parent_path() / (".mirelo-" + Uuid::random().string() + ".tmp"));
    writeNewFile(temporary, data);
    verify(data, readBack(temporary.path(), data.size()), format);
    cancellation.check();
    if (beforeClaim)
        beforeClaim({temporary.path(), destination, static_cast<std::uint64_t>(temporary.facts().st_dev),
                     static_cast<std::uint64_t>(temporary.facts().st_ino), static_cast<std::int64_t>(data.size())});

    if (overwrite) {
        if (::rename(temporary.path().c_str(), destination.c_str()) != 0) throw posixError(errno);
        temporary.markMoved();
        return destination;
    }
    for (std::uint64_t attempt = 0;; ++attempt) {
        cancellation.check();
        const std::filesystem::path name = candidate(destination, attempt);
        const int error = renameWithoutReplacing(temporary.path(), name);
        if (error == 0) {
            temporary.markMoved();
            return name;
        }
        if (error != EEXIST) throw posixError(error);
        if (collision == CollisionPolicy::skip) return std::nullopt;
    }
}

}  // namespace mirelo::ImageProcessor
