// The MCP transport: cutting input into lines within the size limit, and the server's end.
#include <gtest/gtest.h>
#include <signal.h>

#include "MCPTestServer.h"
#include "mirelo/automation/MCPLineBuffer.h"

namespace mirelo::automation {
namespace {

using testing::FakeEngineScript;
using testing::TestServer;
using testing::fakeEngines;

constexpr std::size_t limit = MCPLineBuffer::messageLimit;

// Every line the buffer gives after each append, as text ("!" for a refused one).
std::vector<std::string> cut(const std::vector<std::string>& reads, bool* overflowed = nullptr) {
    MCPLineBuffer buffer;
    std::vector<std::string> lines;
    for (const std::string& read : reads) {
        buffer.append(read);
        while (auto line = buffer.take()) lines.push_back(line->tooLarge ? "!" : line->bytes);
    }
    if (overflowed) *overflowed = buffer.overflowed();
    return lines;
}

TEST(MCPLineBuffer, CutsLinesAtLineFeedsOnly) {
    EXPECT_EQ(cut({"a\nb\n"}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(cut({"{\"x\":", "1}", "\n"}), (std::vector<std::string>{"{\"x\":1}"}));
    EXPECT_EQ(cut({"a\r\n\n"}), (std::vector<std::string>{"a\r", ""}));
    EXPECT_EQ(cut({"a\nrest without end"}), (std::vector<std::string>{"a"}));
    EXPECT_EQ(cut({std::string("a\0b\n", 4)}), (std::vector<std::string>{std::string("a\0b", 3)}));
}

TEST(MCPLineBuffer, HoldsLinesToTheLimit) {
    bool overflowed = true;
    const std::string exact(limit, 'x');
    EXPECT_EQ(cut({exact + "\n"}, &overflowed), (std::vector<std::string>{exact}));
    EXPECT_FALSE(overflowed);

    // One byte over, with its line feed in the same read: refused, and the next line still comes.
    EXPECT_EQ(cut({exact + "y\nnext\n"}, &overflowed), (std::vector<std::string>{"!", "next"}));
    EXPECT_FALSE(overflowed);
    // The same when the line grows over several reads before its line feed arrives.
    EXPECT_EQ(cut({exact.substr(0, 1000), exact.substr(1000) + "yy\nnext\n"}),
              (std::vector<std::string>{"!", "next"}));

    // Exactly the limit without a line feed may still end; one byte more cannot.
    EXPECT_TRUE(cut({exact}, &overflowed).empty());
    EXPECT_FALSE(overflowed);
    EXPECT_TRUE(cut({exact, "y"}, &overflowed).empty());
    EXPECT_TRUE(overflowed);
    EXPECT_EQ(cut({"ok\n" + exact + "y"}, &overflowed), (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(overflowed);
}

std::string paddedPing(std::int64_t id, std::size_t size) {
    const std::string head = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping","params":{"pad":")";
    const std::string tail = "\"}}";
    return head + std::string(size - head.size() - tail.size(), 'p') + tail;
}

TEST(MCPTransport, AnswersALineOfExactlyTheLimit) {
    FakeEngineScript script;
    TestServer server(fakeEngines(script));
    const std::string line = paddedPing(1, limit);
    ASSERT_EQ(line.size(), limit);
    EXPECT_EQ(server.request(line).at("result"), json::Value::object());
    // Several lines written at once are all answered, in order.
    server.sendBytes(paddedPing(2, 300) + "\n" + paddedPing(3, 300) + "\n");
    EXPECT_EQ(server.reply().at("id"), 2);
    EXPECT_EQ(server.reply().at("id"), 3);
}

TEST(MCPTransport, RefusesAnUnterminatedOversizedLineAndStops) {
    FakeEngineScript script;
    TestServer server(fakeEngines(script));
    // The writer may block once the server stops reading; it runs beside the test.
    std::thread writer([&] { server.sendBytes(std::string(2 * 1024 * 1024, 'x')); });
    EXPECT_EQ(server.reply(), json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"MCP message is too large"}})"));
    server.join();
    EXPECT_TRUE(server.ended());
    EXPECT_TRUE(server.remainingLines().empty());
    // Once the server is gone its input is closed, so the writer ends with a broken pipe.
    writer.join();
}

TEST(MCPTransport, StopsWhenTheClientClosesItsOutput) {
    FakeEngineScript script;
    script.gate = std::make_shared<testing::BatchGate>();
    TestServer server(fakeEngines(script));
    server.handshake();
    server.send(testing::toolCall(1, "process_files", R"({"inputs":["/a.png"],"outputDirectory":"/o"})"));
    script.gate->waitUntilEntered();
    server.closeOutput();
    // The next reply cannot be written: the running batch is cancelled and the server ends, though
    // its input is still open.
    server.send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
    server.join();
    EXPECT_TRUE(server.ended());
    std::lock_guard guard(script.gate->lock);
    EXPECT_TRUE(script.gate->sawCancellation);
}

}  // namespace
}  // namespace mirelo::automation
