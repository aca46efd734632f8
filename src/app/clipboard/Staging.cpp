// Staging one copy's inputs: image data written as new private files, copied files checked where they lie.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "mirelo/platform/FileDescriptor.h"
#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/platform/Bookmark.h"

namespace mirelo::app {
namespace {

// Turns item snapshots into a batch of paths ready for the queue. Image bytes are written to new
// files in the batch's folder, while copied files are read for checking and keep their own path.
// Either way the format is detected from the bytes, and only enabled formats enter the batch.
// Failures mark the batch unreadable without stopping the remaining items.
std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Creates the batch folder itself with 0700, so nobody else's folder or link is ever written into.
bool makeBatchFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // Only the parents may exist already; create_directories would also accept an existing batch
    // folder, which the mkdir below refuses.
    std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return false;
    return ::mkdir(folder.c_str(), 0700) == 0;
}

// Writes a new file; an existing name or a link in its place fails.
bool writeNewFile(const std::filesystem::path& url, const Bytes& bytes) {
    platform::FileDescriptor fd(::open(url.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        // An interrupted write has moved nothing, so it is simply repeated; a short write
        // continues from the new offset.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::unlink(url.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // The file counts as written only after both steps succeed, because a write error can surface
    // as late as the sync or close.
    if (::fsync(fd.get()) != 0 || !fd.close()) {
        ::unlink(url.c_str());
        return false;
    }
    return true;
}

// The bytes of a regular file no larger than the bound; none otherwise.
std::optional<Bytes> readRegularFile(const std::filesystem::path& url) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang before the file type
    // could be checked.
    platform::FileDescriptor fd(::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return std::nullopt;
    struct stat info {};
    // Type and size come from the open descriptor, so they describe the file being read even if
    // the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(info.st_size) > ClipboardCompression::maximumInputBytes) return std::nullopt;
    Bytes bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;  // shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    // Cuts off the zero-filled tail when the file ended before the size first seen.
    bytes.resize(done);
    return bytes;
}

// The number is padded to at least three digits, so 7 gives "007" and 1234 stays whole.
std::string stagedName(const OutputNamingContext& naming, std::size_t number, ImageFormat format) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03zu", number);
    return "Clipboard-" + naming.timestamp + "-" + digits + "." + std::string(rawValue(format));
}

}  // namespace

// Takes no watcher state, so it can run in the background. Skipped items leave gaps in positions
// but not in urls: if the first of three items has no input, the others get positions 1 and 2 and
// sit at urls 0 and 1.
StagedBatch ClipboardCompression::stage(const std::vector<ItemSnapshot>& snapshots, const std::filesystem::path& folder,
                                        const OutputNamingContext& naming, const std::set<ImageFormat>& formats) {
    StagedBatch batch;
    bool folderMade = false;
    for (std::size_t position = 0; position < snapshots.size(); ++position) {
        const ItemSnapshot& snapshot = snapshots[position];
        if (snapshot.readFailed) batch.unreadable = true;
        if (!snapshot.input) continue;

        std::filesystem::path url;
        ImageFormat detected{};
        if (const auto* data = std::get_if<ClipboardDataInput>(&*snapshot.input)) {
            auto format = ImageCodec::inputFormat(data->bytes);
            // PNG and APNG share a signature, so data declared as PNG may prove animated; any
            // other disagreement between declared and detected format is unreadable.
            bool animatedPNG = data->format == ImageFormat::png && format == ImageFormat::apng;
            if (!format || (*format != data->format && !animatedPNG)) {
                batch.unreadable = true;
                continue;
            }
            // A format that is not enabled is a choice, not a failure, so unreadable stays as it
            // was.
            if (!formats.count(*format)) continue;
            // Counts accepted inputs of both kinds, so an image after one copied file is number
            // 002. A failed write adds nothing, and the next image reuses the number.
            url = folder / stagedName(naming, batch.urls.size() + 1, *format);
            // Made at the first image to be written, so a copy of files alone creates no folder.
            if (!folderMade) folderMade = makeBatchFolder(folder);
            if (!folderMade || !writeNewFile(url, data->bytes)) {
                batch.unreadable = true;
                continue;
            }
            detected = *format;
        } else {
            url = std::get<ClipboardFileInput>(*snapshot.input).url;
            platform::ScopedAccess access(url);
            auto bytes = readRegularFile(url);
            auto format = bytes ? ImageCodec::inputFormat(*bytes) : std::nullopt;
            // Content and name must agree about PDF in both directions: a PDF named "a.png" and a
            // PNG named "a.pdf" both fail. Other extensions may differ from the content.
            if (!format || (*format == ImageFormat::pdf) != (lowerExtension(url) == "pdf")) {
                batch.unreadable = true;
                continue;
            }
            if (!formats.count(*format)) continue;
            batch.fileSources.insert(url);
            detected = *format;
        }
        batch.urls.push_back(url);
        batch.formats[url] = detected;
        batch.positions[static_cast<std::int64_t>(position)] = resolvedPath(url);
    }
    return batch;
}

}  // namespace mirelo::app
