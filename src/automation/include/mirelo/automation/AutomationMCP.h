// The MCP server on standard input and output: JSON-RPC 2.0, one compact JSON object per line.
#pragma once

#include "mirelo/automation/MCPEngine.h"

namespace mirelo::automation {

struct AutomationMCP {
    // Serves standard input and output until the input ends (or the output breaks) and returns the
    // process's exit status, always 0. SIGPIPE is ignored from then on, and descriptor 1 is pointed at
    // /dev/null so that nothing but the protocol can reach the client.
    static int serve();

    // The same server over the given descriptors and engines (SIGPIPE ignored as well); `input` and
    // `output` stay open.
    static void serve(int input, int output, MCPEngineFactory engines);
};

}  // namespace mirelo::automation
