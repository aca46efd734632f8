// Start at login on the Linux desktop: the XDG autostart entry that launches this program.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mirelo::app {

// One argument of an Exec= line: always in double quotes, with `"`, '`', '$' and '\' escaped by a
// backslash and '%' doubled; the backslashes are then doubled once more, because the key's value is a
// string whose own escapes are read before the quoting.
std::string desktopExecArgument(std::string_view argument);

// The whole entry for the given executable.
std::string autostartEntryText(const std::filesystem::path& executable);

// $XDG_CONFIG_HOME/autostart/mirelo.desktop, with ~/.config when the variable is unset or not absolute.
std::filesystem::path autostartEntryPath();

// Writes the entry atomically with mode 0644 (creating the folder), or removes it. Throws
// std::filesystem::filesystem_error.
void setAutostartEntry(const std::filesystem::path& entry, bool enabled, const std::filesystem::path& executable);
bool autostartEntryPresent(const std::filesystem::path& entry);

}  // namespace mirelo::app
