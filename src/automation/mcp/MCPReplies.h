// The JSON-RPC envelopes and MCP tool results the server writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirelo/automation/AutomationIssue.h"
#include "mirelo/automation/MCPRequestID.h"

namespace mirelo::automation::mcp {

// {"jsonrpc":"2.0","id":…,"result":…}; `resultJson` is already-encoded JSON.
std::string resultEnvelope(const MCPRequestID& id, std::string_view resultJson);
// {"jsonrpc":"2.0","id":…|null,"error":{"code":…,"message":…}}
std::string errorEnvelope(const std::optional<MCPRequestID>& id, int code, std::string_view message);
// {"content":[{"type":"text","text":record}],"structuredContent":record}; throws json::DecodeError when
// the record does not read back as JSON.
std::string toolResult(const std::string& recordJson);
// {"isError":true,"content":[{"type":"text","text":"code: message"}]}
std::string toolIssue(const AutomationIssue& issue);

}  // namespace mirelo::automation::mcp
