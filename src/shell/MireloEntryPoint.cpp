// The three modes: the window, the MCP server and the command line.
#include "MireloEntryPoint.h"

#include <unistd.h>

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
        case LaunchMode::mcpServer: return automation::AutomationMCP::serve();
        case LaunchMode::commandLine: return runCommandLine(arguments);
    }
    return 1;
}

}  // namespace mirelo::shell
