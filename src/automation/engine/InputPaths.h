// How the engine names and classifies the paths a request gives it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace mirelo::automation {

// Absolute (against the working directory), "." and ".." removed lexically, no trailing separator;
// symbolic links are left as they are.
std::filesystem::path standardisedPath(const std::string& text);

// The output folder: standardised, then every symbolic link resolved as far as the path exists.
std::filesystem::path resolvedFolderPath(const std::string& text);

enum class InputKind { folder, file, unsupported };

// No value when the item's properties cannot be read (missing, or a folder on the way not searchable).
std::optional<InputKind> classifyInput(const std::filesystem::path& path);

}  // namespace mirelo::automation
