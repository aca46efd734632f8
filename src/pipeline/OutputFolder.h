// Where a source's outputs go: the root by save mode, the subfolder, and the mirrored folder parts.
#pragma once

#include "mirelo/core/Preset.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::pipeline {

// rootOverride, else by save mode: the source's folder, folder_unavailable for ask, the fixed folder's
// bookmark (its resolution errors pass on).
std::filesystem::path outputRoot(const std::filesystem::path& source, const Preset& preset,
                                 const std::optional<std::filesystem::path>& rootOverride);

// The root with the preset's subfolder and the parts. With parts given (even none), a subfolder that is a
// symbolic link, a part that is empty, ".", ".." or holds "/" or NUL, and a part that lands on a symbolic
// link are folder_unavailable.
std::filesystem::path baseFolder(const Preset& preset, const std::filesystem::path& root,
                                 const std::optional<std::vector<std::string>>& parts);

// The lower-cased standardized path, the key under which an output's path is claimed.
std::string claimKey(const std::filesystem::path& path);

}  // namespace mirelo::pipeline
