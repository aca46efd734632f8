// The one-window-per-user lock: an exclusive flock on a file in the data directory, held while the window runs.
#pragma once

#include <filesystem>
#include <optional>

namespace mirelo::shell {

class InstanceLock {
public:
    static constexpr const char* fileName = "window.lock";

    // Takes the lock in `folder` (creating it); absent when another process holds it or it cannot be made.
    static std::optional<InstanceLock> acquire(const std::filesystem::path& folder);

    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace mirelo::shell
