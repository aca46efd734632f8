// The command texts of the command-line guide, for the running executable.
#pragma once

#include <string>
#include <string_view>

namespace mirelo::ui::settings {

// Single quotes for a POSIX shell, each inner "'" written as '\''.
std::string shellQuoted(std::string_view path);
std::string cliExampleCommand(std::string_view executable);
std::string cliHelpCommand(std::string_view executable);

}  // namespace mirelo::ui::settings
