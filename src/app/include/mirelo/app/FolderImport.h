// The recursive folder scan and the mirrored output folders of what it found.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/core/Bytes.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Preset.h"
#include "mirelo/core/WatchLedger.h"

namespace mirelo::app {

struct FolderImport {
    // Where a scanned file came from.
    struct Source {
        std::filesystem::path root;          // the resolved root that was walked
        std::vector<std::string> path;       // folders between the root and the file, outermost first
        std::optional<Bytes> bookmark;       // of the root as the caller passed it

        bool operator==(const Source&) const = default;
    };

    // Scanned files grouped by root in `scannedRoots` order, each group in code-point order of the
    // composed path; then the retained loose files in the caller's order, exactly as passed.
    std::vector<std::filesystem::path> files;
    // One entry per scanned file, under the same path as in `files`.
    std::map<std::filesystem::path, Source> sources;
    // Distinct paths that could not be read.
    std::int64_t unreadableCount = 0;
    std::vector<std::filesystem::path> scannedRoots;

    bool operator==(const FolderImport&) const = default;

    // Receives the number of files collected so far; called on the scanning thread, which waits for it.
    using Progress = std::function<void(std::int64_t)>;
    // Monotonic seconds; the scan reads it to throttle progress reports.
    using Uptime = std::function<double()>;

    // Walks `roots` and collects the regular files with an import extension, leaving out hidden items,
    // symbolic links, the output folder, folders named like the preset's subfolder (save mode original)
    // and the ledger's recorded outputs; then appends the loose files not already collected.
    // Synchronous and blocking: callers run it off the main thread. The only failure is
    // CancellationError, raised when `cancellation` is set; unreadable items never make it fail.
    static FolderImport scan(const std::vector<std::filesystem::path>& roots,
                             const std::vector<std::filesystem::path>& looseFiles, const Preset& preset,
                             const WatchLedger& ledger, const std::optional<std::filesystem::path>& outputRoot,
                             const CancellationFlag* cancellation, const Progress& progress,
                             const Uptime& uptime = {});

    // The entries that are directories themselves (a symbolic link is not), in input order.
    static std::vector<std::filesystem::path> directories(const std::vector<std::filesystem::path>& urls);

    // Drops the scanned files inside the preset's output folder for `base`, chosen after the scan, when a
    // scanned root strictly contains that folder. Loose files and `sources` stay.
    void excludeOutput(const std::filesystem::path& base, const Preset& preset);

    // For every scanned file still in `files`: its root's unique folder name followed by its `path`.
    std::map<std::filesystem::path, std::vector<std::string>> outputDirectories() const;
};

// The folder names of roots in naming order: "Volume" for "/", else the last component, made unique
// without regard to case by " (2)", " (3)", ….
std::vector<std::string> uniqueRootNames(const std::vector<std::filesystem::path>& roots);

}  // namespace mirelo::app
