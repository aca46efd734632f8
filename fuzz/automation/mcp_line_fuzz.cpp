// Fuzzes the MCP server's input side: bytes through the line buffer into a session over a file-free engine.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FakeEngine.h"
#include "mirelo/automation/MCPLineBuffer.h"
#include "mirelo/automation/MCPSession.h"
#include "mirelo/core/Json.h"

using namespace mirelo;

namespace {

// Every reply must be one JSON text followed by exactly one line feed.
bool checkReply(std::string_view line) {
    if (line.empty() || line.back() != '\n' || line.substr(0, line.size() - 1).find('\n') != std::string_view::npos) {
        std::fprintf(stderr, "reply is not one line: %.*s\n", static_cast<int>(line.size()), line.data());
        std::abort();
    }
    try {
        (void)json::parse(line.substr(0, line.size() - 1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "reply is not JSON (%s): %.*s\n", error.what(), static_cast<int>(line.size()), line.data());
        std::abort();
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    automation::MCPSession session(checkReply, [] { return fuzz::makeFakeEngine(); });
    automation::MCPLineBuffer buffer;
    // Feed in uneven pieces so that lines straddle reads.
    std::size_t fed = 0, piece = 1;
    std::size_t lineBytes = 0;
    while (fed < input.size()) {
        const std::size_t n = std::min(piece, input.size() - fed);
        buffer.append(input.substr(fed, n));
        fed += n;
        piece = piece * 3 % 97 + 1;
        while (auto line = buffer.take()) {
            if (line->tooLarge) {
                session.refuseOversizedMessage();
                continue;
            }
            if (line->bytes.find('\n') != std::string::npos) std::abort();
            lineBytes += line->bytes.size() + 1;
            session.receive(line->bytes);
        }
    }
    // Without an oversized line, the lines taken are exactly the input up to its last line feed.
    const std::size_t lastFeed = input.rfind('\n');
    if (lastFeed != std::string_view::npos && lineBytes > lastFeed + 1) std::abort();
    session.shutDown();
    return 0;
}
