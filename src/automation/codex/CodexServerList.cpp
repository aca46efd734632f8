// Decoding Codex's server list and classifying the "mirelo" entry.
#include "codex/CodexServerList.h"

#include <unistd.h>

#include <system_error>

#include "mirelo/core/Json.h"

namespace mirelo::automation::codex {
namespace {

Server decodeServer(const json::Value& value) {
    const json::Object entry(value);
    Server server;
    server.name = entry.string("name");
    server.enabled = entry.boolean("enabled");
    const json::Object transport = entry.object("transport");
    server.transport.type = transport.string("type");
    server.transport.command = transport.optionalString("command");
    if (const json::Value* args = transport.find("args")) {
        std::vector<std::string> list;
        const json::Value& array = json::asArray(*args);
        for (std::size_t i = 0; i < json::arraySize(array); ++i)
            list.push_back(json::asString(json::arrayElement(array, i)));
        server.transport.args = std::move(list);
    }
    return server;
}

// A path with its symbolic links resolved; a path that does not resolve stays as written.
std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? path.lexically_normal() : real;
}

// On Linux the program's executable is named "mirelo" wherever it is installed (the .app form ends
// the same way), so an entry naming such a path belongs to some copy of this program.
bool namesThisProgram(std::string_view command) {
    constexpr std::string_view name = "/mirelo";
    return command.size() >= name.size() && command.substr(command.size() - name.size()) == name;
}

}  // namespace

std::vector<Server> decodeServerList(std::string_view text) {
    try {
        const json::Value document = json::parse(text);
        const json::Value& array = json::asArray(document);
        std::vector<Server> servers;
        for (std::size_t i = 0; i < json::arraySize(array); ++i) servers.push_back(decodeServer(json::arrayElement(array, i)));
        return servers;
    } catch (const json::DecodeError& error) {
        throw CodexError(CodexError::Kind::decode, std::string("The Codex server list could not be read: ") + error.what());
    }
}

CodexConnection::Status classify(const std::vector<Server>& servers, const std::filesystem::path& mirelo) {
    using Status = CodexConnection::Status;
    const Server* entry = nullptr;
    for (const Server& server : servers) {
        if (server.name == "mirelo") {
            entry = &server;
            break;
        }
    }
    if (!entry) return Status::available;

    const Server::Transport& transport = entry->transport;
    const bool runsMcp = transport.args && *transport.args == std::vector<std::string>{"mcp"};
    if (transport.type != "stdio" || !runsMcp || !transport.command) return Status::conflict;
    if (!entry->enabled) return Status::manual;
    const std::filesystem::path command(*transport.command);
    if (resolved(command) == resolved(mirelo)) return Status::configured;
    if (namesThisProgram(*transport.command)) return isExecutableFile(command) ? Status::conflict : Status::moved;
    return Status::conflict;
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace mirelo::automation::codex
