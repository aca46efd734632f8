// `mirelo mcp` as a separate process: the channel, its end and its exit status, and a stock MCP client.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "mirelo/core/Json.h"

namespace mirelo::automation {
namespace {

using mirelo::testing::ChildProcess;
using mirelo::testing::RunResult;
using mirelo::testing::TempDir;
using mirelo::testing::UserHome;
namespace fs = std::filesystem;

#ifdef MIRELO_EXECUTABLE
constexpr const char* mireloExecutable = MIRELO_EXECUTABLE;
#else
// A null path marks a build without the executable, and SetUp() turns it into a skip.
constexpr const char* mireloExecutable = nullptr;
#endif

// One request line and its reply line.
json::Value request(ChildProcess& child, std::string_view text) {
    // The line feed is what ends a message on this channel, so without it the server would go on
    // waiting and line() would have nothing to return.
    child.send(std::string(text) + "\n");
    const std::optional<std::string> reply = child.line();
    // An exception ends the test on the spot, so the parse below never dereferences an empty
    // optional.
    if (!reply) throw std::runtime_error("no reply");
    return json::parse(*reply);
}

// Each test starts its own server under the fresh directory in home, talks to it over the child's
// pipes and then looks at how the process ends. Tool calls come after handshake(); a ping is also
// sent without one.
class MCPServerProcess : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, so start() never sees the null path. SIGPIPE
    // is ignored because some tests write to a server that may have stopped reading: the write
    // then fails with an error instead of killing the whole test program.
    void SetUp() override {
        if (!mireloExecutable) GTEST_SKIP() << "the mirelo executable is not part of this build";
        ::signal(SIGPIPE, SIG_IGN);
    }
    ChildProcess start() { return ChildProcess(mireloExecutable, {"mcp"}, UserHome{home.path()}); }
    void handshake(ChildProcess& child) {
        // initialize carries an id and is answered, so request() must take that reply off the pipe
        // or the next call would read it as its own.
        request(child, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
        // A notification has no id and gets no reply, so this uses send(); request() would wait
        // for a line that never comes.
        child.send("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n");
    }
    TempDir home;
};

TEST_F(MCPServerProcess, ServesLineByLineAndExitsZeroAtEndOfInput) {
    ChildProcess child = start();
    // Ping is answered even before initialize. Both sides are compared as parsed values, so
    // spacing in the reply does not matter.
    EXPECT_EQ(request(child, R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
              json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
    handshake(child);
    const json::Value tools = request(child, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    EXPECT_EQ(tools.at("result").at("tools").size(), 3u);
    const json::Value presets =
        request(child, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_presets","arguments":{}}})");
    // A failed tool call also has a "result", but one without structuredContent, so this member
    // tells success from a tool error.
    EXPECT_TRUE(presets.at("result").contains("structuredContent")) << presets.dump();

    // A batch still running when the input ends is cancelled and waited for.
    TempDir work;
    work.write("in/a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)");
    // Sent without waiting for a reply, because a cancelled call may never get one.
    child.send(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"process_files","arguments":{"inputs":[")" +
               (work / "in").string() + R"("],"outputDirectory":")" + (work / "out").string() + "\"}}}\n");
    // The input closes right after the call, so the batch may be at any stage by then. The loop
    // below therefore accepts any number of lines, including none.
    child.closeInput();
    // Whatever still comes is whole protocol lines.
    while (std::optional<std::string> text = child.line()) EXPECT_NO_THROW(json::parse(*text)) << *text;
    EXPECT_EQ(child.wait().status, 0);
}

TEST_F(MCPServerProcess, ExitsZeroWhenTheClientClosesItsEndOfTheOutput) {
    ChildProcess child = start();
    // The answered ping shows that the server is up and leaves no reply unread before the output
    // is closed.
    request(child, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    child.closeOutput();
    // The reply to this ping has no reader left. The server has to take that as the end of the
    // session, not as a failure.
    child.send("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
    EXPECT_EQ(child.wait().status, 0);
}

TEST_F(MCPServerProcess, RefusesAnEndlessLineAndExitsZero) {
    ChildProcess child = start();
    // Two mebibytes without a line feed are more than a pipe normally buffers, so send() can block
    // until the server reads or closes its end. A thread of its own leaves this one free to read
    // the refusal.
    std::thread writer([&] { child.send(std::string(2 * 1024 * 1024, ' ')); });
    const std::optional<std::string> reply = child.line();
    ASSERT_TRUE(reply.has_value());
    // The id is null because no request was ever parsed. The text is compared exactly, so member
    // order and spacing count here.
    EXPECT_EQ(*reply, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"MCP message is too large"}})");
    writer.join();  // the server has stopped reading, so the write ends
    EXPECT_EQ(child.wait().status, 0);
}

TEST_F(MCPServerProcess, TheOfficialSDKClientCallsEveryTool) {
    // scripts/install-deps puts the client at the version tests/automation/mcp/sdk pins; nothing is fetched here.
    const fs::path sdk = MCP_SDK_DIR;
    if (!fs::exists(sdk / "node_modules/@modelcontextprotocol/sdk/package.json"))
        GTEST_SKIP() << "the pinned MCP SDK is not installed in " << sdk << " (scripts/install-mcp-sdk needs npm)";
    if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";

    TempDir work;
    work.write("in/a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)");
    // The script receives this as one argument and turns it back into an array with JSON.parse.
    const std::string inputs = "[\"" + (work / "in").string() + "\"]";
    const std::string out = (work / "out").string();
    // The script must sit beside node_modules for its imports to resolve.
    const fs::path script = sdk / ("client-" + std::to_string(::getpid()) + ".mjs");
    {
        // The process id in the name keeps test runs going on at the same time from overwriting
        // each other's script.
        std::FILE* file = std::fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        const std::string text = R"(
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
const transport = new StdioClientTransport({ command: process.argv[2], args: ["mcp"], env: process.env });
const client = new Client({ name: "mirelo-test", version: "1.0.0" });
await client.connect(transport);
const tools = await client.listTools();
const args = { inputs: JSON.parse(process.argv[3]), outputDirectory: process.argv[4] };
const presets = await client.callTool({ name: "list_presets", arguments: {} });
const preview = await client.callTool({ name: "preview_files", arguments: args });
const processed = await client.callTool({ name: "process_files", arguments: args });
const refused = await client.callTool({ name: "process_files", arguments: { inputs: ["relative"], outputDirectory: "/tmp" } });
console.log(JSON.stringify({ version: client.getServerVersion(), tools: tools.tools.map(t => t.name), presets, preview, processed, refused }));
await client.close();
)";
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // The arguments after the script become argv[2] to argv[4]: executable, inputs and output
    // directory. Node starts the server itself and hands on its own environment through env.
    const RunResult run =
        ChildProcess("/usr/bin/env", {"node", script.string(), mireloExecutable, inputs, out}, UserHome{home.path()})
            .wait();
    // Removed before the status is asserted, so a failed run leaves no script behind.
    fs::remove(script);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const json::Value result = json::parse(run.out);
    EXPECT_EQ(result.at("version"), json::parse(R"({"name":"mirelo","version":"1.0.0"})"));
    EXPECT_EQ(result.at("tools"), json::parse(R"(["process_files","preview_files","list_presets"])"));
    EXPECT_TRUE(result.at("presets").contains("structuredContent"));
    EXPECT_EQ(result.at("preview").at("structuredContent").at("files").size(), 1u);
    const json::Value& report = result.at("processed").at("structuredContent");
    // Only the number of entries is checked, one for the single SVG; whether its conversion
    // succeeded is not.
    EXPECT_EQ(report.at("files").size(), 1u) << report.dump();
    // The relative input must come back as a tool result with isError. A protocol error would make
    // the awaited call throw, and node would then exit with a nonzero status above.
    EXPECT_EQ(result.at("refused").at("isError"), true);
}

}  // namespace
}  // namespace mirelo::automation
