// The output root, the base folder and its symbolic-link refusals.
#include "OutputFolder.h"

#include "mirelo/core/WatchRule.h"

namespace mirelo::pipeline {
namespace {

// Decides the folder an output goes to and the key by which two output paths are compared.
// outputRoot picks the starting folder, and baseFolder adds the subfolder and the mirrored parts,
// refusing those that could lead outside the root. Nothing is created on disk here.
bool isSymbolicLink(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status examines the link itself instead of following it. A path that does not exist
    // yet counts as no link.
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && std::filesystem::is_symlink(status);
}

bool isRefusedPart(const std::string& part) {
    return part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
           part.find('\0') != std::string::npos;
}

}  // namespace

std::filesystem::path outputRoot(const std::filesystem::path& source, const Preset& preset,
                                 const std::optional<std::filesystem::path>& rootOverride) {
    if (rootOverride) return *rootOverride;
    switch (preset.saveMode) {
        case SaveMode::original: {
            const auto folder = source.parent_path();
            // A bare name such as photo.jpg has an empty parent path, which stands for the current
            // folder.
            return folder.empty() ? std::filesystem::path(".") : folder;
        }
        case SaveMode::ask: throw ProcessingError::folderUnavailable();
        case SaveMode::fixed: return FolderAccess::resolve(preset.folderBookmark);
    }
    throw ProcessingError::folderUnavailable();
}

std::filesystem::path baseFolder(const Preset& preset, const std::filesystem::path& root,
                                 const std::optional<std::vector<std::string>>& parts) {
    std::filesystem::path base = preset.outputFolder(root);
    if (!parts) return base;
    if (preset.useSubfolder && isSymbolicLink(base)) throw ProcessingError::folderUnavailable();
    for (const std::string& part : *parts) {
        if (isRefusedPart(part)) throw ProcessingError::folderUnavailable();
        // Checked after each step, since a check of the full path sees just its last component:
        // parts 2024 and trip test root/2024 first, then root/2024/trip.
        base /= part;
        if (isSymbolicLink(base)) throw ProcessingError::folderUnavailable();
    }
    return base;
}

// Works on the text alone, without the disk: out/./A.PNG and out/a.png give the same key.
std::string claimKey(const std::filesystem::path& path) { return unicodeLowercased(path.lexically_normal().string()); }

}  // namespace mirelo::pipeline
