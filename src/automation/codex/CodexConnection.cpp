// Finding the Codex tool, reading its "mirelo" entry and registering this program's MCP server.
#include "mirelo/automation/CodexConnection.h"

#include <cstdlib>
#include <system_error>

#include "codex/CodexProcess.h"
#include "codex/CodexServerList.h"
#include "mirelo/platform/UserDefaults.h"

namespace mirelo::automation {
namespace {

// The first absolute PATH entry holding an executable "codex"; relative entries would make the answer
// depend on the working directory.
std::optional<std::filesystem::path> searchPathFor(std::string_view searchPath) {
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string_view::npos) end = searchPath.size();
        const std::string_view entry = searchPath.substr(start, end - start);
        if (!entry.empty() && entry.front() == '/') {
            const std::filesystem::path candidate = std::filesystem::path(entry) / "codex";
            if (codex::isExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::filesystem::path ownExecutable() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self;
}

}  // namespace

CodexConnection CodexConnection::locate(const platform::UserDefaults& defaults, std::string_view searchPath,
                                        std::filesystem::path mirelo) {
    CodexConnection connection;
    connection.mirelo = std::move(mirelo);
    const std::optional<std::string> named = defaults.string(locationKey);
    if (named && !named->empty() && named->front() == '/') {
        // A location the user named counts as an installation even when it holds no usable
        // executable; the connection then has to be made by hand.
        std::error_code error;
        const std::filesystem::path location(*named);
        if (std::filesystem::exists(location, error)) {
            connection.app = location;
            if (codex::isExecutableFile(location)) connection.codex = location;
        }
        return connection;
    }
    if (std::optional<std::filesystem::path> found = searchPathFor(searchPath)) {
        connection.app = *found;
        connection.codex = *found;
    }
    return connection;
}

CodexConnection CodexConnection::installed() {
    const char* searchPath = std::getenv("PATH");
    return locate(platform::UserDefaults::standard(), searchPath ? searchPath : "", ownExecutable());
}

CodexConnection::Status CodexConnection::status() const noexcept {
    if (!app) return Status::unavailable;
    // Translocation does not happen on Linux; the test costs nothing and keeps the rule in one place.
    if (mirelo.string().find("/AppTranslocation/") != std::string::npos) return Status::installMirelo;
    if (!codex) return Status::manual;
    try {
        return readStatus(*codex);
    } catch (...) {
        return Status::manual;
    }
}

CodexConnection::Status CodexConnection::connect() const {
    if (!codex) return Status::manual;
    const Status before = readStatus(*codex);
    if (before != Status::available) return before;
    codex::runTool(*codex, {"mcp", "add", "mirelo", "--", mirelo.string(), "mcp"}, deadline);
    return readStatus(*codex);
}

CodexConnection::Status CodexConnection::readStatus(const std::filesystem::path& executable) const {
    const std::string listing = codex::runTool(executable, {"mcp", "list", "--json"}, deadline);
    return codex::classify(codex::decodeServerList(listing), mirelo);
}

std::string_view rawValue(CodexConnection::Status status) {
    switch (status) {
        case CodexConnection::Status::unavailable: return "unavailable";
        case CodexConnection::Status::installMirelo: return "installMirelo";
        case CodexConnection::Status::available: return "available";
        case CodexConnection::Status::configured: return "configured";
        case CodexConnection::Status::moved: return "moved";
        case CodexConnection::Status::conflict: return "conflict";
        case CodexConnection::Status::manual: return "manual";
    }
    return "manual";
}

}  // namespace mirelo::automation
