// The MCP server's protocol side as a client meets it: handshake, session gate, tool list and faults.
#include <gtest/gtest.h>

#include "MCPTestServer.h"

namespace mirelo::automation {
namespace {

using testing::FakeEngineScript;
using testing::TestServer;
using testing::fakeEngines;

// These tests drive one server through its message exchange, with a scripted engine behind it, and
// compare whole replies. A session passes through three stages: before initialize, after
// initialize but before the client's initialized notification, and ready. The stage decides which
// error a request gets, so the order of calls within a test matters. The helper below builds the
// expected error envelope, with a null id where the server could not accept the request's own.
// Most checks compare parsed JSON; the last test reads raw lines to pin down the exact bytes.
json::Value error(int code, std::string_view message, const json::Value& id) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// The first requests share one server, so the successful initialize also proves that a refused one
// leaves the session where it was.
TEST(MCPProtocol, HandshakeChoosesTheProtocolVersion) {
    FakeEngineScript script;
    TestServer server(fakeEngines(script));
    // A ping is answered even before initialize.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
              json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":2,"method":"initialize"})"),
              error(-32602, "Missing protocol version", 2));
    // The version must be a string; a number counts as missing.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"protocolVersion":7}})"),
              error(-32602, "Missing protocol version", 3));
    // The params must be an object: a supported version inside an array is not found.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":["2025-06-18"]})"),
              error(-32602, "Missing protocol version", 4));

    // After the refusals the session still accepts a correct initialize.
    const json::Value answer = server.request(
        R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":"1999-01-01","capabilities":{}}})");
    // An unsupported version is no error. The server offers 2025-11-25 in place of the requested
    // 1999-01-01 and leaves the client to decide. The string id comes back as a string.
    EXPECT_EQ(answer, json::parse(R"({"jsonrpc":"2.0","id":"init","result":{
        "protocolVersion":"2025-11-25",
        "capabilities":{"tools":{},"resources":{}},
        "serverInfo":{"name":"mirelo","version":"1.0.0"},
        "instructions":"Supply absolute paths to inputs and an output directory. Folder structure is preserved. PDFs use the requested compression quality and stay PDFs; image resize and naming options do not apply to them. Review each result status."}})"));

    // A supported version is echoed, older ones included, instead of being raised to the newest.
    // Every version needs its own server because a session accepts initialize just once.
    for (const char* version : {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"}) {
        TestServer fresh(fakeEngines(script));
        const json::Value reply = fresh.request(
            std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")") + version +
            "\"}}");
        EXPECT_EQ(reply.at("result").at("protocolVersion"), version);
    }
}

// Walks a single session through its stages, sending similar requests at each one to show when the
// answer changes.
TEST(MCPProtocol, RequestsWaitForTheInitializedNotification) {
    FakeEngineScript script;
    TestServer server(fakeEngines(script));
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"),
              error(-32002, "MCP session is not initialized", 1));
    // An early notification does nothing.
    server.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    // The reply is not compared here, but the step matters: it moves the session to the stage
    // where only the notification is still awaited.
    server.request(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    // Still refused, which shows two things: answering initialize does not open the session by
    // itself, and the notification sent too early was not remembered.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})"),
              error(-32002, "MCP session is not initialized", 3));
    // A repeated initialize gets the not-initialized error at this stage, but an unknown-method
    // error once the session is ready, as request 10 below shows.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"),
              error(-32002, "MCP session is not initialized", 4));
    // Sent with an id the notification is a request, refused before the session is ready.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":5,"method":"notifications/initialized"})"),
              error(-32002, "MCP session is not initialized", 5));
    // The gate covers resource methods as well as tools, although their lists are empty.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":6,"method":"resources/list"})"),
              error(-32002, "MCP session is not initialized", 6));
    // Ping stays exempt from the gate in this middle stage too.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":7,"method":"ping"})").at("result"), json::Value::object());

    // This time the notification follows a successful initialize, so it opens the session. It has
    // no id and gets no reply, so the next line read belongs to request 8.
    server.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":8,"method":"resources/list"})").at("result"),
              json::parse(R"({"resources":[]})"));
    // Both resource lists are answered as empty rather than refused, in keeping with the resources
    // capability announced in the handshake.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":9,"method":"resources/templates/list"})").at("result"),
              json::parse(R"({"resourceTemplates":[]})"));
    // In a ready session initialize is no longer a known method, so the protocol version cannot be
    // renegotiated.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":10,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"),
              error(-32601, "Unknown method", 10));
    // Prompts are not among the announced capabilities, so this method is unknown even in a ready
    // session.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":11,"method":"prompts/list"})"),
              error(-32601, "Unknown method", 11));
    // Unknown notifications are ignored without a reply; the next answer is the ping's.
    server.send(R"({"jsonrpc":"2.0","method":"notifications/whatever","params":{}})");
    // Had the unknown notification been answered, that reply would be read here and its id would
    // not be 12.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":12,"method":"ping"})").at("id"), 12);
}

// Compares the complete tool list, so a changed description, limit or hint fails here and has to
// be updated on both sides.
TEST(MCPProtocol, ListsTheThreeToolsWithTheirSchemas) {
    FakeEngineScript script;
    TestServer server(fakeEngines(script));
    server.handshake();
    // The cursor has no effect: the whole list comes back in one page even when a client sends
    // one.
    const json::Value tools = server.request(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})")
                                  .at("result")
                                  .at("tools");
    const json::Value fileSchema = json::parse(R"({
      "type":"object","required":["inputs","outputDirectory"],"additionalProperties":false,
      "properties":{
        "inputs":{"type":"array","minItems":1,"maxItems":256,"items":{"type":"string"},"description":"Absolute local file and folder paths"},
        "outputDirectory":{"type":"string","description":"Absolute local directory for results"},
        "format":{"type":"string","enum":["original","jpeg","png","webp","avif","heic","jxl"],"description":"Override the format of a single-output preset"},
        "quality":{"type":"integer","minimum":1,"maximum":5,"description":"Override preset quality; defaults to balanced when no preset is selected"},
        "presetID":{"type":"string","description":"Saved preset UUID from list_presets"},
        "width":{"type":"integer","minimum":1,"maximum":100000,"description":"Image width in pixels. With width alone, preserve the aspect ratio. With height, use the app\u2019s resize fit setting."},
        "height":{"type":"integer","minimum":1,"maximum":100000,"description":"Image height in pixels. With height alone, preserve the aspect ratio."},
        "scalePercent":{"type":"number","exclusiveMinimum":0,"description":"Resize to this percentage of the original dimensions, e.g. 50 for half size. Supply instead of width or height."},
        "allowUpscale":{"type":"boolean","description":"Allow enlarging images for this request. Omit to use the app setting. Set true when the user asks to enlarge small images."},
        "suffix":{"type":"string","description":"Append to the output filename stem, e.g. -web. Use an empty string to clear a preset suffix."},
        "suffixUsesVariables":{"type":"boolean","description":"Expand tokens in the suffix: {index}, {size}, {width}, {height}, {date}. An explicit suffix is treated as literal by default."},
        "filenameMode":{"type":"string","enum":["original","customVariables","custom","dateTime"],"description":"original keeps the source stem; custom uses customName plus a sequence number; customVariables uses customName with a suffix; dateTime uses timestamp and sequence."},
        "customName":{"type":"string","description":"Output filename stem without extension or path. Selects custom mode unless a suffix or explicit filenameMode is supplied."}
      }})");
    // Starts as an explicit array, since the tools are compared in order: process, preview,
    // presets. In the entries below, a braced list of key and value pairs becomes a JSON object.
    json::Value expected = json::Value::array();
    expected.push_back({{"name", "process_files"},
                        {"description",
                         "Compress or convert local images and PDFs. Resize and name output images without a preset, "
                         "or override a saved preset. Recursively expands folders, keeps their structure and "
                         "preserves originals."},
                        {"annotations",
                         {{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", false},
                          {"openWorldHint", false}}},
                        {"inputSchema", fileSchema}});
    // Being read-only, this tool leaves out the destructive and idempotent hints that
    // process_files spells out.
    expected.push_back({{"name", "preview_files"},
                        {"description",
                         "List files, target folders, formats, and effective image resize and naming rules before "
                         "processing. Does not write files."},
                        {"annotations", {{"readOnlyHint", true}, {"openWorldHint", false}}},
                        {"inputSchema", fileSchema}});
    // Empty properties together with additionalProperties false mean that the tool takes no
    // arguments at all.
    expected.push_back(
        {{"name", "list_presets"},
         {"description", "List saved Mirelo presets, quality and output settings. Check available before using a preset."},
         {"annotations", {{"readOnlyHint", true}, {"openWorldHint", false}}},
         {"inputSchema", json::parse(R"({"type":"object","properties":{},"additionalProperties":false})")}});
    EXPECT_EQ(tools, expected);
}

TEST(MCPProtocol, RefusesMalformedMessagesAndKeepsServing) {
    FakeEngineScript script;
    TestServer server(fakeEngines(script));
    // A default-constructed value is JSON null, the id used in replies to messages that are
    // refused before their id is accepted.
    const json::Value null;
    struct Case {
        std::string line;
        json::Value expected;
    };
    // The rows go from text that is not JSON (-32700), through JSON that is not a valid request
    // and ids of the wrong kind (-32600), to accepted forms. A refused envelope is answered with a
    // null id even when its id was readable, as with the 1 beside version 1.0. A hundred nested
    // brackets still parse and fail only as a request. An id must be a string or a whole number
    // within 64 signed bits: 7.0 returns as 7, 7.5 is refused, and 9223372036854775807 passes
    // while one more does not.
    const std::vector<Case> cases = {
        {"not json", error(-32700, "Invalid JSON", null)},
        {"", error(-32700, "Invalid JSON", null)},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"} trailing)", error(-32700, "Invalid JSON", null)},
        {"\xff\xfe", error(-32700, "Invalid JSON", null)},
        {std::string(100, '[') + std::string(100, ']'), error(-32600, "Invalid JSON-RPC request", null)},
        // Nesting beyond what the reader follows is refused as JSON instead of exhausting the stack.
        {std::string(200000, '[') + std::string(200000, ']'), error(-32700, "Invalid JSON", null)},
        {"[]", error(-32600, "Invalid JSON-RPC request", null)},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", error(-32600, "Invalid JSON-RPC request", null)},
        {R"("ping")", error(-32600, "Invalid JSON-RPC request", null)},
        {"42", error(-32600, "Invalid JSON-RPC request", null)},
        {R"({"id":1,"method":"ping"})", error(-32600, "Invalid JSON-RPC request", null)},
        {R"({"jsonrpc":"1.0","id":1,"method":"ping"})", error(-32600, "Invalid JSON-RPC request", null)},
        {R"({"jsonrpc":2.0,"id":1,"method":"ping"})", error(-32600, "Invalid JSON-RPC request", null)},
        {R"({"jsonrpc":"2.0","id":1})", error(-32600, "Invalid JSON-RPC request", null)},
        {R"({"jsonrpc":"2.0","id":1,"method":7})", error(-32600, "Invalid JSON-RPC request", null)},
        {R"({"jsonrpc":"2.0","id":7.5,"method":"ping"})", error(-32600, "Invalid request ID", null)},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", error(-32600, "Invalid request ID", null)},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", error(-32600, "Invalid request ID", null)},
        {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", error(-32600, "Invalid request ID", null)},
        {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", error(-32600, "Invalid request ID", null)},
        {R"({"jsonrpc":"2.0","id":9223372036854775808,"method":"ping"})", error(-32600, "Invalid request ID", null)},
        {R"({"jsonrpc":"2.0","id":1e300,"method":"ping"})", error(-32600, "Invalid request ID", null)},
        {R"({"jsonrpc":"2.0","id":7.0,"method":"ping"})", json::parse(R"({"jsonrpc":"2.0","id":7,"result":{}})")},
        {R"({"jsonrpc":"2.0","id":-3,"method":"ping"})", json::parse(R"({"jsonrpc":"2.0","id":-3,"result":{}})")},
        {R"({"jsonrpc":"2.0","id":9223372036854775807,"method":"ping"})",
         json::parse(R"({"jsonrpc":"2.0","id":9223372036854775807,"result":{}})")},
        {R"({"jsonrpc":"2.0","id":"","method":"ping"})", json::parse(R"({"jsonrpc":"2.0","id":"","result":{}})")},
        {R"({"jsonrpc":"2.0","id":"7","method":"ping"})", json::parse(R"({"jsonrpc":"2.0","id":"7","result":{}})")},
        {"{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"ping\"}\r", json::parse(R"({"jsonrpc":"2.0","id":8,"result":{}})")},
        {"  \t{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\"}  ", json::parse(R"({"jsonrpc":"2.0","id":9,"result":{}})")},
    };
    // All rows go through the same server, so each correct answer also shows that the faulty lines
    // before it neither ended the session nor left stray output behind. No handshake is needed
    // yet, because the accepted rows are pings.
    for (const Case& c : cases) EXPECT_EQ(server.request(c.line), c.expected) << c.line;

    // Tool calls are gated, so without this the requests below would be refused as not initialized
    // before their tool name was looked at.
    server.handshake();
    // The method itself is known, so a bad tool name is an invalid-parameters error (-32602), not
    // an unknown method (-32601). Params given as an array hold no name, even though the text
    // inside is a real tool's.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":["list_presets"]})"),
              error(-32602, "Unknown tool", 1));
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})"), error(-32602, "Unknown tool", 2));
    // A name that is not a string is treated like one that matches no tool.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":5}})"),
              error(-32602, "Unknown tool", 3));
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"delete_files"}})"),
              error(-32602, "Unknown tool", 4));
    // Tool names are matched with regard to case: list_presets exists, List_Presets does not.
    EXPECT_EQ(server.request(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"List_Presets"}})"),
              error(-32602, "Unknown tool", 5));
}

// Reads the raw reply lines, because comparing parsed JSON would hide spacing and the way
// characters are escaped.
TEST(MCPProtocol, WritesEachReplyAsOneCompactLineWithEscapedSlashes) {
    FakeEngineScript script;
    TestServer server(fakeEngines(script));
    server.send(R"({ "jsonrpc" : "2.0", "id" : "a/b", "method" : "ping" })");
    // The spaces of the request do not carry over, and the slash in the id is written as \/, which
    // a JSON parser reads back as a plain slash.
    EXPECT_EQ(server.line(), R"({"jsonrpc":"2.0","id":"a\/b","result":{}})");
    server.send("{\"jsonrpc\":\"2.0\",\"id\":\"\xE2\x9C\x93\",\"method\":\"nope\"}");
    EXPECT_EQ(server.line(), "{\"jsonrpc\":\"2.0\",\"id\":\"\xE2\x9C\x93\",\"error\":{\"code\":-32002,\"message\":\"MCP "
                             "session is not initialized\"}}");
}

}  // namespace
}  // namespace mirelo::automation
