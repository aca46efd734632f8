// The one inter-process lock: an exclusive flock on a lock file, held around one unit of work.
#pragma once

#include <filesystem>
#include <utility>

#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::platform {

// Holds the open lock file; closing the descriptor releases the lock.
class HeldLock {
public:
    explicit HeldLock(FileDescriptor descriptor) noexcept : descriptor_(std::move(descriptor)) {}

private:
    FileDescriptor descriptor_;
};

// A lock on one file. No descriptor is held between calls: each `withLock` opens, locks and closes.
// Within one process calls on the same file must not nest (the second open would wait for the first).
class LocalStateLock {
public:
    explicit LocalStateLock(std::filesystem::path url) : url_(std::move(url)) {}

    const std::filesystem::path& url() const { return url_; }

    // Creates the lock file's folder, opens the file (O_RDWR | O_CREAT | O_CLOEXEC, 0600) and waits for
    // LOCK_EX. Throws std::filesystem::filesystem_error when the folder cannot be made and
    // std::system_error (generic category: errno, or EIO) when the file cannot be opened or locked.
    HeldLock acquire() const;

    // Runs `body` while this process holds the lock; returns its result or rethrows its error.
    template <class Body>
    decltype(auto) withLock(Body&& body) const {
        HeldLock held = acquire();
        return std::forward<Body>(body)();
    }

private:
    std::filesystem::path url_;
};

}  // namespace mirelo::platform
