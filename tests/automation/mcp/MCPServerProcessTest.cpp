// `mirelo mcp` as a separate process: the channel, its end and its exit status, and a stock MCP client.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "mirelo/core/Json.h"

extern char** environ;

namespace mirelo::automation {
namespace {

using mirelo::testing::TempDir;
namespace fs = std::filesystem;

#ifdef MIRELO_EXECUTABLE
constexpr const char* mireloExecutable = MIRELO_EXECUTABLE;
#else
constexpr const char* mireloExecutable = nullptr;
#endif

// The environment with the per-user folders moved into `home`, so no test touches the real ones.
std::vector<std::string> isolatedEnvironment(const fs::path& home) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("XDG_DATA_HOME=") || text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("HOME="))
            continue;
        variables.emplace_back(text);
    }
    variables.push_back("HOME=" + home.string());
    variables.push_back("XDG_DATA_HOME=" + (home / "data").string());
    variables.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    return variables;
}

// A child with pipes on its standard input and output; killed and reaped if the test leaves early.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (error != 0) throw std::runtime_error("spawn");
    }
    ~ChildProcess() {
        closeInput();
        closeOutput();
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(input_, bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    std::optional<std::string> line() {
        for (;;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                std::string text = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return text;
            }
            pollfd readable{output_, POLLIN, 0};
            if (::poll(&readable, 1, 30000) <= 0) return std::nullopt;
            char chunk[65536];
            const ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    json::Value request(std::string_view text) {
        send(std::string(text) + "\n");
        const std::optional<std::string> reply = line();
        if (!reply) throw std::runtime_error("no reply");
        return json::parse(*reply);
    }
    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    void closeOutput() {
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }
    // The exit status, or nothing when it has not ended within the guard time (it is then killed).
    std::optional<int> exitStatus() {
        for (int waited = 0; waited < 30000; waited += 10) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    std::string pending_;
};

class MCPServerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mireloExecutable) GTEST_SKIP() << "the mirelo executable is not part of this build";
        ::signal(SIGPIPE, SIG_IGN);
    }
    ChildProcess start() { return ChildProcess({mireloExecutable, "mcp"}, isolatedEnvironment(home.path())); }
    void handshake(ChildProcess& child) {
        child.request(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
        child.send("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n");
    }
    TempDir home;
};

TEST_F(MCPServerProcess, ServesLineByLineAndExitsZeroAtEndOfInput) {
    ChildProcess child = start();
    EXPECT_EQ(child.request(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
              json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
    handshake(child);
    const json::Value tools = child.request(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    EXPECT_EQ(tools.at("result").at("tools").size(), 3u);
    const json::Value presets =
        child.request(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_presets","arguments":{}}})");
    EXPECT_TRUE(presets.at("result").contains("structuredContent")) << presets.dump();

    // A batch still running when the input ends is cancelled and waited for.
    TempDir work;
    work.write("in/a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)");
    child.send(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"process_files","arguments":{"inputs":[")" +
               (work / "in").string() + R"("],"outputDirectory":")" + (work / "out").string() + "\"}}}\n");
    child.closeInput();
    // Whatever still comes is whole protocol lines.
    while (std::optional<std::string> text = child.line()) EXPECT_NO_THROW(json::parse(*text)) << *text;
    EXPECT_EQ(child.exitStatus(), 0);
}

TEST_F(MCPServerProcess, ExitsZeroWhenTheClientClosesItsEndOfTheOutput) {
    ChildProcess child = start();
    child.request(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    child.closeOutput();
    child.send("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
    EXPECT_EQ(child.exitStatus(), 0);
}

TEST_F(MCPServerProcess, RefusesAnEndlessLineAndExitsZero) {
    ChildProcess child = start();
    std::thread writer([&] { child.send(std::string(2 * 1024 * 1024, ' ')); });
    const std::optional<std::string> reply = child.line();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"MCP message is too large"}})");
    EXPECT_EQ(child.exitStatus(), 0);
    writer.join();
}

// Runs a command to its end with no input and returns its exit status and standard output.
std::pair<int, std::string> runToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
    ChildProcess child(arguments, env);
    child.closeInput();
    std::string output;
    while (std::optional<std::string> text = child.line()) output += *text + "\n";
    return {child.exitStatus().value_or(-1), output};
}

TEST_F(MCPServerProcess, TheOfficialSDKClientCallsEveryTool) {
    // scripts/install-deps puts the client at the version tests/automation/mcp/sdk pins; nothing is fetched here.
    const fs::path sdk = MCP_SDK_DIR;
    if (!fs::exists(sdk / "node_modules/@modelcontextprotocol/sdk/package.json"))
        GTEST_SKIP() << "the pinned MCP SDK is not installed in " << sdk << " (scripts/install-mcp-sdk needs npm)";
    if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
    const std::vector<std::string> env = isolatedEnvironment(home.path());

    TempDir work;
    work.write("in/a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8"/></svg>)");
    const std::string inputs = "[\"" + (work / "in").string() + "\"]";
    const std::string out = (work / "out").string();
    // The script must sit beside node_modules for its imports to resolve.
    const fs::path script = sdk / ("client-" + std::to_string(::getpid()) + ".mjs");
    {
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
    const auto [status, output] = runToEnd({"/usr/bin/env", "node", script.string(), mireloExecutable, inputs, out}, env);
    fs::remove(script);
    ASSERT_EQ(status, 0) << output;
    const json::Value result = json::parse(output);
    EXPECT_EQ(result.at("version"), json::parse(R"({"name":"mirelo","version":"1.0.0"})"));
    EXPECT_EQ(result.at("tools"), json::parse(R"(["process_files","preview_files","list_presets"])"));
    EXPECT_TRUE(result.at("presets").contains("structuredContent"));
    EXPECT_EQ(result.at("preview").at("structuredContent").at("files").size(), 1u);
    const json::Value& report = result.at("processed").at("structuredContent");
    EXPECT_EQ(report.at("files").size(), 1u) << report.dump();
    EXPECT_EQ(result.at("refused").at("isError"), true);
}

}  // namespace
}  // namespace mirelo::automation
