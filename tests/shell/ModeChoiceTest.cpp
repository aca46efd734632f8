// The mode a process starts in, for the argument lists that matter.
#include "mirelo/shell/ModeChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelo::shell {
namespace {

struct ModeCase {
    std::vector<std::string> arguments;
    LaunchMode mode;
};

// The rows pin the edges of each rule. Prefixes are case-sensitive and must be whole: "-NS" alone
// opens the window, while "-ns" and "-psn" without its underscore do not. A windowed prefix counts
// only in first place, and "mcp" only as the sole argument, with no extra space, capital or empty
// argument beside it.
TEST(ModeChoice, DecidesFromTheFirstArgumentAndTheExactMcpForm) {
    const std::vector<ModeCase> cases{
        {{}, LaunchMode::windowed},
        {{"-psn_0_12345"}, LaunchMode::windowed},
        {{"-psn_0_1", "process", "--json"}, LaunchMode::windowed},
        {{"-NSDocumentRevisionsDebugMode", "YES"}, LaunchMode::windowed},
        {{"-NS"}, LaunchMode::windowed},
        {{"-AppleLanguages", "(ja)"}, LaunchMode::windowed},
        {{"-psn"}, LaunchMode::commandLine},
        {{"-ns"}, LaunchMode::commandLine},
        {{"-apple"}, LaunchMode::commandLine},
        {{"mcp"}, LaunchMode::mcpServer},
        {{"mcp", "--verbose"}, LaunchMode::commandLine},
        {{"mcp", ""}, LaunchMode::commandLine},
        {{"MCP"}, LaunchMode::commandLine},
        {{" mcp"}, LaunchMode::commandLine},
        {{"mcp "}, LaunchMode::commandLine},
        {{"process", "-psn_0_1"}, LaunchMode::commandLine},
        {{"presets", "mcp"}, LaunchMode::commandLine},
        {{"--version"}, LaunchMode::commandLine},
        {{""}, LaunchMode::commandLine},
    };
    for (const auto& c : cases) {
        // Names the failing row by its arguments; as the check is an EXPECT, the later rows still
        // run.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(chooseMode(c.arguments), c.mode);
    }
}

TEST(ModeChoice, ArgumentListDropsOnlyTheProgramPath) {
    const char* argv[] = {"/usr/bin/mirelo", "process", "", "--json"};
    EXPECT_EQ(argumentList(4, argv), (std::vector<std::string>{"process", "", "--json"}));
    // The count rules, not the array: the same four entries with a count of 1 give nothing, and a
    // count of 0 allows a null array.
    EXPECT_TRUE(argumentList(1, argv).empty());
    EXPECT_TRUE(argumentList(0, nullptr).empty());
}

}  // namespace
}  // namespace mirelo::shell
