// Which of the three modes a process starts in, decided from its arguments alone.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace mirelo::shell {

enum class LaunchMode { windowed, mcpServer, commandLine };

// The arguments after the program path; empty when the process got none at all.
std::vector<std::string> argumentList(int argc, const char* const* argv);

// No arguments, or a first argument starting with "-psn_", "-NS" or "-Apple" (launch and defaults
// overrides meant for the window): windowed. Exactly ["mcp"]: the MCP server. Anything else: the
// command line, which receives the whole list.
LaunchMode chooseMode(std::span<const std::string> arguments);

}  // namespace mirelo::shell
