// A JSON-RPC request id as the MCP server reads and echoes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "mirelo/core/JsonFwd.h"

namespace mirelo::automation {

// A string or a signed 64-bit integer. A string never equals an integer, whatever digits it holds.
class MCPRequestID {
public:
    static MCPRequestID string(std::string text) { return MCPRequestID(std::move(text)); }
    static MCPRequestID integer(std::int64_t number) { return MCPRequestID(number); }

    // A string of any length, or a whole number within the 64-bit range (7.0 reads as 7); nothing for
    // an absent value, null, a Boolean, a fraction, an array or an object.
    static std::optional<MCPRequestID> from(const json::Value* value);

    // As it came: a JSON string or a JSON integer.
    void encode(json::Writer& writer) const;

    bool operator==(const MCPRequestID&) const = default;

private:
    explicit MCPRequestID(std::variant<std::string, std::int64_t> value) : value_(std::move(value)) {}
    std::variant<std::string, std::int64_t> value_;
};

}  // namespace mirelo::automation
