// The hidden temporary file an output is written to before it takes its name, and the removal of those
// that a killed process left behind.
#pragma once

#include <filesystem>
#include <span>
#include <cstdint>

#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::pipeline {

// A new ".mirelo-<UUID>.tmp" in `folder`, locked for as long as this object lives, so that a sweep of
// another process can tell a live one from one whose owner died. Removed on every way out unless it was
// moved to its final name. Throws std::system_error.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::filesystem::path& folder);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The file's identity, which its rename keeps: a record of it finds the output under whatever name.
    std::uint64_t device() const { return device_; }
    std::uint64_t inode() const { return inode_; }
    // Writes all of `data` and flushes it to the volume.
    void write(std::span<const std::uint8_t> data);
    // The file now has its final name; nothing is removed when this object goes.
    void markMoved() { moved_ = true; }

private:
    std::filesystem::path path_;
    platform::FileDescriptor fd_;
    bool moved_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

// True for a name of the form ".mirelo-<UUID>.tmp".
bool isTemporaryOutputName(std::string_view name);

// Removes every temporary output file in `folder` that no live process holds; a live one is never
// touched. A folder that cannot be listed is left alone.
void removeStaleTemporaryOutputs(const std::filesystem::path& folder);

}  // namespace mirelo::pipeline
