// Where the program keeps its per-user state.
#pragma once

#include <filesystem>

namespace mirelo::platform {

// $XDG_DATA_HOME/mirelo, or ~/.local/share/mirelo when XDG_DATA_HOME is unset or relative.
std::filesystem::path localDataDirectory();
// $XDG_CONFIG_HOME/mirelo, or ~/.config/mirelo likewise.
std::filesystem::path configDirectory();

}  // namespace mirelo::platform
