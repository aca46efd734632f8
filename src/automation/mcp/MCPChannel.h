// Writing whole lines to the MCP output descriptor.
#pragma once

#include <string_view>

namespace mirelo::automation::mcp {

// Writes every byte, across short writes, interruptions and a non-blocking descriptor. False on any
// other failure (EPIPE once the client has gone).
bool writeAll(int fd, std::string_view bytes);

}  // namespace mirelo::automation::mcp
