// Building the command-line guide's commands.
#include "mirelo/ui/settings/CliGuide.h"

namespace mirelo::ui::settings {

// Builds the guide's commands as text, with the program's path quoted so that spaces and dollar
// signs in it stay literal.
std::string shellQuoted(std::string_view path) {
    std::string quoted = "'";
    for (char c : path) {
        // A single-quoted string cannot hold a quote, so it is closed, an escaped quote is added
        // and a new string is opened: a'b becomes 'a'\''b'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string cliExampleCommand(std::string_view executable) {
    return shellQuoted(executable) + " process --format webp --quality 3" + " \\\n  " +
           "--output-dir \"$PWD/output\" --json -- \"$PWD/input\"";
}

std::string cliHelpCommand(std::string_view executable) { return shellQuoted(executable) + " process --help"; }

}  // namespace mirelo::ui::settings
