// The three modes: the window, the MCP server and the command line.
#include "MireloEntryPoint.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "mirelo/automation/AutomationCLI.h"
#include "mirelo/automation/AutomationMCP.h"
#include "mirelo/automation/TerminationSignals.h"
#include "WindowedApp.h"
#include "mirelo/shell/ModeChoice.h"

namespace mirelo::shell {
namespace {

int runCommandLine(const std::vector<std::string>& arguments) {
    // Before any thread exists, so every later thread inherits the mask and the signals reach only
    // the command line's own watcher.
    automation::blockTerminationSignals();
    const automation::ConsoleStreams streams = automation::ConsoleStreams::takeStandardOutput();
    return automation::AutomationCLI::run(arguments, streams);
}

}  // namespace

int MireloEntryPoint::main(int argc, char** argv) {
    const std::vector<std::string> arguments = argumentList(argc, argv);
    switch (chooseMode(arguments)) {
        case LaunchMode::windowed: return runWindowed(argc, argv);
        // The automation modes end through an explicit exit that runs no static destructors: a file
        // that a cancelled run gave up on may still be finishing on its worker thread, and must not have
        // the libraries' state torn down under it. Everything they print is already written (write(2)).
        case LaunchMode::mcpServer: std::_Exit(automation::AutomationMCP::serve());
        case LaunchMode::commandLine: std::_Exit(runCommandLine(arguments));
    }
    return 1;
}

}  // namespace mirelo::shell
