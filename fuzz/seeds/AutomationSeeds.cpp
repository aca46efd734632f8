// Automation requests and MCP conversations, as a client would send them.
#include "SeedWriter.h"

#include <string>

namespace mirelo::seeds {
namespace {

// Writes each sample request twice: bare for the request reader, and wrapped in a tool call behind
// the opening handshake for the line fuzzer. One longer conversation follows, covering further
// methods and a line that is not JSON. The literals are raw strings, so the \/ in them reaches the
// reader as a JSON escape for a slash.
const char* const requests[] = {
    R"({"inputs":["\/tmp\/a.png","\/tmp\/b.jpg"],"outputDirectory":"\/tmp\/out"})",
    R"({"inputs":["a.heic"],"outputDirectory":"","format":"webp","quality":2,"presetID":"00000000-0000-0000-0000-000000000001","dryRun":true})",
    R"({"inputs":[],"outputDirectory":"o","width":640,"height":null,"scalePercent":50.5,"allowUpscale":false,"suffix":"-{width}","suffixUsesVariables":true,"filenameMode":"custom","customName":"x"})",
};

// Each message ends in its own line feed, so a further message can be appended directly.
const char* const initialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"seed","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

}  // namespace

void writeAutomationSeeds(const SeedWriter& out) {
    int index = 0;
    for (const char* request : requests) {
        // The index moves on here, so the first request is saved as request0.json while its
        // conversation below is named preview1 and carries the id p1.
        const std::string name = "request" + std::to_string(index++) + ".json";
        const std::string text(request);
        out.write("automation_request", name, Bytes(text.begin(), text.end()));
        // The request is spliced in as a JSON object, not as a quoted string, so it needs no
        // escaping. It must hold no line feed, which would split the call into two messages.
        const std::string call = std::string(initialize) +
                                 R"({"jsonrpc":"2.0","id":"p)" + std::to_string(index) +
                                 R"(","method":"tools/call","params":{"name":"preview_files","arguments":)" + text +
                                 "}}\n";
        out.write("mcp_line", "preview" + std::to_string(index), Bytes(call.begin(), call.end()));
    }
    // Ids go on from the handshake's 1. The cancellation names id 4, the process_files call just
    // before it, and the ping after it asks for a reply once more.
    const std::string session = std::string(initialize) +
                                R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n"
                                R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_presets","arguments":{}}})" "\n"
                                R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"process_files","arguments":{"inputs":["a","b"],"outputDirectory":"o"}}})" "\n"
                                R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":4}})" "\n"
                                R"({"jsonrpc":"2.0","id":5,"method":"ping"})" "\n"
                                "not json\n";
    out.write("mcp_line", "session", Bytes(session.begin(), session.end()));
}

}  // namespace mirelo::seeds
