// Removing staging folders that no kept job needs, without ever following a symbolic link.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "mirelo/platform/FileDescriptor.h"
#include "mirelo/app/ClipboardCompression.h"

namespace mirelo::app {
namespace {

// Deep enough for anything staging makes; a deeper tree is left as it is rather than risk the stack.
constexpr int maximumDepth = 16;

// Removes everything inside the directory open at `fd`; links are removed, never followed.
bool emptyDirectory(int fd, int depth) {
    // closedir closes the descriptor given to fdopendir, so the stream gets a duplicate and the
    // caller's fd stays open for the calls below.
    int listing = ::dup(fd);
    if (listing < 0) return false;
    platform::DirectoryStream directory(::fdopendir(listing));
    if (!directory) {
        ::close(listing);
        return false;
    }
    bool ok = true;
    // Names are gathered before anything is removed, because changing a directory during readdir
    // leaves it open which entries are still returned.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(directory.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // One failure does not stop the rest from being removed, but the false result keeps
            // the callers from trying to remove this directory.
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            platform::FileDescriptor child(
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // The order matters: a directory must be open and emptied before it can be removed.
            // The top folder has depth 0, so directories found at depth 16 are left in place, and
            // with them the folders above.
            if (!child.valid() || depth >= maximumDepth || !emptyDirectory(child.get(), depth + 1) ||
                ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    return ok;
}

// Works relative to the open root, so the name is looked up in that same directory throughout. An
// entry that is not a directory, a link included, is unlinked itself.
void removeEntry(const std::filesystem::path& root, const std::string& name) {
    platform::FileDescriptor parent(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) return;
    struct stat info {};
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent.get(), name.c_str(), 0);
        return;
    }
    platform::FileDescriptor folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid() && emptyDirectory(folder.get(), 0)) ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
}

// Partial and failed jobs count as well as unfinished ones, so their staged inputs remain on disk.
bool isKept(ImageJob::Status status) {
    using S = ImageJob::Status;
    return status == S::waiting || status == S::processing || status == S::partial || status == S::failed;
}

}  // namespace

// Does nothing during an import, whose folder no job names yet, while jobs run, or after a queue
// storage failure, when the job list is no sound basis for deleting.
void ClipboardCompression::collectUnusedInputs() {
    if (host_.queueStorageFailed() || host_.clipboardState().clipboardImporting() || host_.runningCount() > 0) return;
    std::set<std::filesystem::path> kept;
    for (const ImageJob& job : host_.jobs())
        if (isKept(job.status)) kept.insert(job.source.parent_path().lexically_normal());

    std::error_code error;
    std::filesystem::directory_iterator entries(stagingRoot_, error);
    // Also the way out when the staging root does not exist yet.
    if (error) return;
    std::vector<std::string> names;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
        names.push_back(entries->path().filename().string());
    for (const std::string& name : names) {
        auto id = Uuid::parse(name);
        // Only names spelled exactly as Uuid writes them can be batch folders; anything else in
        // the root is left alone.
        if (!id || id->string() != name) continue;
        // Both sides are normalized lexically, so "a/./b" and "a/b" compare equal without touching
        // the disk.
        if (kept.count((stagingRoot_ / name).lexically_normal())) continue;
        removeEntry(stagingRoot_, name);
    }
}

}  // namespace mirelo::app
