// The mode choice: prefix tests on the first argument, then the one exact MCP form.
#include "mirelo/shell/ModeChoice.h"

#include <array>
#include <string_view>

namespace mirelo::shell {

std::vector<std::string> argumentList(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc && argv; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
    return arguments;
}

LaunchMode chooseMode(std::span<const std::string> arguments) {
    if (arguments.empty()) return LaunchMode::windowed;
    constexpr std::array<std::string_view, 3> windowedPrefixes{"-psn_", "-NS", "-Apple"};
    const std::string_view first = arguments.front();
    for (const auto prefix : windowedPrefixes)
        if (first.starts_with(prefix)) return LaunchMode::windowed;
    if (arguments.size() == 1 && first == "mcp") return LaunchMode::mcpServer;
    return LaunchMode::commandLine;
}

}  // namespace mirelo::shell
