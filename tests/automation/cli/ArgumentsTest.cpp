// Help, version, the parse failures and the JSON-mode rules, as a user meets them.
#include "CliFixture.h"
#include "mirelo/automation/AutomationCLI.h"
#include "mirelo/core/Json.h"

namespace mirelo::testing {
namespace {

// Runs the executable with good and bad argument lists and checks exit status, standard output and
// standard error. This one text is the expected help output, the expected error of a plain refusal
// and, without its last line feed, the message of a JSON refusal. The tests go from help and
// version through refused arguments to the "--" separator, and end with the argument that starts
// the server instead.
const std::string usage =
    "Usage: mirelo process --output-dir <folder> [--format <format>] [--quality <1–5>] [--preset <id>] [--dry-run] "
    "[--json] -- <input> ...\n"
    "List saved presets: mirelo presets\n"
    "Inputs can be files or folders. PDF stays PDF. Format defaults to original and quality to 3 (balanced).\n"
    "Formats: original, jpeg, png, webp, avif, heic, jxl\n"
    "Start the local MCP server with: mirelo mcp\n"
    "Exit codes: 0 all files completed or skipped, 1 incomplete batch, 2 invalid command or arguments.\n";

using CommandLine = CliTest;

TEST_F(CommandLine, HelpAndVersionAreExact) {
    for (const auto& arguments : {std::vector<std::string>{"--help"}, std::vector<std::string>{"process", "--help"}}) {
        const auto result = run(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, usage);
        EXPECT_EQ(result.err, "");
    }
    const auto version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Mirelo CLI 1.0.0\n");
    // usage() returns the text without the final line feed that the printed help ends with.
    EXPECT_EQ(automation::AutomationCLI::usage() + "\n", usage);
}

TEST_F(CommandLine, BadArgumentsExitTwoWithTheUsageOnStandardError) {
    // The image exists, so a refusal below comes from the arguments and not from an unreadable
    // input.
    const std::string image = this->image("a.png").string();
    const std::string out = path("out");
    // Each list breaks one rule. Quality runs from 1 to 5, so 0 and 6 are the nearest values
    // outside, and " 3" shows that blanks are not trimmed. Names are matched exactly: "jpg" is not
    // "jpeg", and "WEBP" and "Process" fail by their capitals. "default" is refused here with
    // status 2 because it does not have the form of an id; a well-formed id without a preset ends
    // with status 1 instead.
    const std::vector<std::vector<std::string>> cases{
        {"--help", "extra"},
        {""},
        {"Process", "--output-dir", out, image},
        {"process", "--output-dir", out},
        {"process", "--output-dir", out, "--"},
        {"process", image},
        {"process", "--output-dir", "", image},
        {"process", "--output-dir"},
        {"process", image, "--output-dir"},
        {"process", "--output-dir", out, "--quality", "6", image},
        {"process", "--output-dir", out, "--quality", "0", image},
        {"process", "--output-dir", out, "--quality", "three", image},
        {"process", "--output-dir", out, "--quality", " 3", image},
        {"process", "--output-dir", out, "--format", "jpg", image},
        {"process", "--output-dir", out, "--format", "WEBP", image},
        {"process", "--output-dir", out, "--preset", "default", image},
        {"process", "--output-dir", out, "-x.png"},
        {"process", "--output-dir", out, "--verbose", image},
        {"--version", "extra"},
        {"presets", "--plain"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, usage);
        EXPECT_EQ(result.out, "");
    }
    // No refused command may get as far as creating the output folder.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CommandLine, JsonModeIsChosenBeforeTheSeparatorOnly) {
    // The input is missing, so the command is refused, but "--json" was already read: the report
    // goes to standard output and standard error stays empty.
    const auto refused = run({"process", "--json", "--output-dir", path("out")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "");
    const auto report = json::parse(refused.out);
    EXPECT_EQ(report["issue"]["code"], "invalid_arguments");
    EXPECT_EQ(report["issue"]["message"].get<std::string>() + "\n", usage);
    EXPECT_EQ(report["files"].size(), 0u);
    EXPECT_EQ(report["success"], false);

    // After "--", "--json" is a path: plain lines, and that input does not exist.
    const auto plain = run({"process", "--output-dir", path("out"), "--", "--json"});
    // Status 1, not 2: the arguments are valid and only the input fails. Its relative name is
    // resolved against the working directory, which is the test's temporary folder.
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "failed\t" + path("--json") + "\tThe input could not be read.\n");

    // An input that begins with "-" is a path after "--".
    image("-dash.png");
    const auto dashed = run({"process", "--output-dir", path("out"), "--", "-dash.png"});
    EXPECT_EQ(dashed.status, 0);
    EXPECT_EQ(dashed.out, "completed\t" + path("-dash.png") + "\t" + path("out/-dash.png") + "\n");

    const auto dry = run({"process", "--dry-run", "--output-dir", path("dry"), "--", image("b.png").string()});
    EXPECT_EQ(dry.status, 0);
    // A dry run prints JSON even without "--json".
    const auto plan = json::parse(dry.out);
    EXPECT_EQ(plan["files"][0]["formats"][0], "original");
    EXPECT_EQ(dry.out.back(), '\n');
    // The first line feed is also the last character, so the plan takes exactly one line.
    EXPECT_EQ(dry.out.find('\n'), dry.out.size() - 1);
}

TEST_F(CommandLine, OnlyTheExactMcpArgumentStartsTheServer) {
    for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"-NSDebug", "YES"}}) {
        const auto result = run(arguments);
        // These lists end with status 1, not with the 2 of a usage refusal. Only the presence of
        // an error text is checked, not its wording.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
    // The server ends with its input, which is empty here.
    const auto server = run({"mcp"});
    EXPECT_EQ(server.status, 0);
    EXPECT_EQ(server.out, "");
    // "mcp" with more arguments, or in capitals, is the command line, which refuses it.
    EXPECT_EQ(run({"mcp", "--verbose"}).status, 2);
    EXPECT_EQ(run({"MCP"}).status, 2);
}

}  // namespace
}  // namespace mirelo::testing
