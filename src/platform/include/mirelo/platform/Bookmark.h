// Folder and file bookmarks on Linux: an opaque versioned blob holding the absolute path and the
// file's (device, inode). There is no security scope: starting and stopping access do nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "mirelo/platform/Error.h"

namespace mirelo::platform {

// The bytes cannot be resolved (not a bookmark, a version this build does not read, or truncated).
// A user is only told that the folder is unavailable; what() keeps the reason.
class BookmarkError : public Error {
public:
    explicit BookmarkError(const std::string& reason) : Error("bookmark_invalid", "folder_unavailable", reason) {}
};

struct ResolvedBookmark {
    std::filesystem::path path;
    // True when the path now names another file than the one the bookmark was made for.
    bool stale = false;
};

// A bookmark of an existing item (symbolic links in the path are resolved first).
// Throws std::filesystem::filesystem_error when the item cannot be examined.
std::vector<std::uint8_t> makeBookmark(const std::filesystem::path& path);

// Resolves a bookmark. Throws BookmarkError for damaged bytes and std::filesystem::filesystem_error
// when the recorded path no longer exists or cannot be examined.
ResolvedBookmark resolveBookmark(std::span<const std::uint8_t> bytes);

// Security-scoped access: no-ops on Linux. startAccessing always reports success.
inline bool startAccessing(const std::filesystem::path&) { return true; }
inline void stopAccessing(const std::filesystem::path&) {}

// Keeps access started for its lifetime (a no-op on Linux, kept for the callers' structure).
class ScopedAccess {
public:
    explicit ScopedAccess(std::filesystem::path path) : path_(std::move(path)), started_(startAccessing(path_)) {}
    ~ScopedAccess() {
        if (started_) stopAccessing(path_);
    }
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

private:
    std::filesystem::path path_;
    bool started_;
};

}  // namespace mirelo::platform
