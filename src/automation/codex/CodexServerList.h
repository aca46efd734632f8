// Codex's list of MCP servers and how the entry named "mirelo" reads for this program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirelo/automation/CodexConnection.h"

namespace mirelo::automation::codex {

struct Server {
    struct Transport {
        std::string type;
        std::optional<std::string> command;
        std::optional<std::vector<std::string>> args;
    };
    std::string name;
    bool enabled = false;
    Transport transport;
};

// The output of `mcp list --json`; throws CodexError(decode) unless it is a JSON array of entries.
std::vector<Server> decodeServerList(std::string_view json);

// The status that the list gives for the executable `mirelo`.
CodexConnection::Status classify(const std::vector<Server>& servers, const std::filesystem::path& mirelo);

// A regular file this user may execute.
bool isExecutableFile(const std::filesystem::path& path);

}  // namespace mirelo::automation::codex
