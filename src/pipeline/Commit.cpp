// ImageProcessor.commit: a verified hidden temporary file, claimed under its final name in one atomic step.
#include "mirelo/pipeline/ImageProcessor.h"

#include "PosixError.h"
#include "TemporaryOutput.h"
#include "mirelo/codecs/AVIFCodec.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/JXLCodec.h"
#include "mirelo/codecs/PDFCodec.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/imaging/JpegCheck.h"
#include "mirelo/platform/FileDescriptor.h"
#include "mirelo/platform/Utf8.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo::ImageProcessor {
namespace {

using platform::FileDescriptor;
using pipeline::posixError;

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

// The longest file name the folder's file system takes, in bytes.
std::size_t nameLimit(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The stem cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string cutStem(const std::string& stem, std::size_t bytes) {
    std::size_t end = 0;
    while (end < stem.size()) {
        const std::size_t step = utf8::decodeAt(stem, end).length;
        if (end + step > bytes) break;
        end += step;
    }
    return stem.substr(0, end);
}

// "name", then "name_1", "name_2", ...; a name too long for the folder loses the end of its stem, so the
// numbered names of a source whose name already fills the limit still fit.
std::filesystem::path candidate(const std::filesystem::path& destination, std::uint64_t attempt, std::size_t limit) {
    const std::string stem = destination.stem().string();
    const std::string extension = destination.extension().string();  // with its dot, or empty
    const std::string number = attempt == 0 ? std::string() : "_" + std::to_string(attempt);
    const std::size_t fixed = number.size() + extension.size();
    const std::string kept = stem.size() + fixed > limit && limit > fixed ? cutStem(stem, limit - fixed) : stem;
    return destination.parent_path() / (kept + number + extension);
}

// Each output folder is swept once per process for temporary files that a killed run left there.
void sweepOnce(const std::filesystem::path& folder) {
    static std::mutex guard;
    static std::unordered_set<std::string> swept;
    {
        const std::lock_guard lock(guard);
        if (!swept.insert(folder.lexically_normal().string()).second) return;
    }
    pipeline::removeStaleTemporaryOutputs(folder);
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
    sweepOnce(destination.parent_path());
    pipeline::TemporaryOutput temporary(destination.parent_path());
    temporary.write(data);
    verify(data, readBack(temporary.path(), data.size()), format);
    cancellation.check();
    if (beforeClaim)
        beforeClaim({temporary.path(), destination, temporary.device(), temporary.inode(),
                     static_cast<std::int64_t>(data.size())});

    if (overwrite) {
        if (::rename(temporary.path().c_str(), destination.c_str()) != 0) throw posixError(errno);
        temporary.markMoved();
        return destination;
    }
    const std::size_t limit = nameLimit(destination.parent_path());
    for (std::uint64_t attempt = 0;; ++attempt) {
        cancellation.check();
        const std::filesystem::path name = candidate(destination, attempt, limit);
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
