// Opening, locking and releasing the inter-process lock file.
#include "mirelo/platform/LocalStateLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace mirelo::platform {
namespace {

[[noreturn]] void throwPosix(int code, const char* what) {
    // Anything that is not an errno at all becomes EIO, so callers always get a POSIX code.
    if (code <= 0) code = EIO;
    throw std::system_error(code, std::generic_category(), what);
}

}  // namespace

HeldLock LocalStateLock::acquire() const {
    if (const auto folder = url_.parent_path(); !folder.empty()) std::filesystem::create_directories(folder);

    int descriptor;
    do {
        descriptor = ::open(url_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) throwPosix(errno, "cannot open lock file");

    HeldLock held{FileDescriptor(descriptor)};
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        throwPosix(errno, "cannot lock");  // `held` closes the descriptor on the way out
    }
    return held;
}

}  // namespace mirelo::platform
