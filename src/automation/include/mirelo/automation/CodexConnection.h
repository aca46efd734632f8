// The registration of this program's MCP server with the outside Codex command-line tool.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mirelo/platform/Error.h"

namespace mirelo::platform {
class UserDefaults;
}

namespace mirelo::automation {

// A run of the Codex tool failed. `executableLoad` covers a non-zero exit, a run stopped at its
// deadline and output beyond what a server list can be; `launch` carries the errno of a failed start;
// `decode` is a server list that is not a JSON array of entries.
class CodexError : public Error {
public:
    enum class Kind { launch, executableLoad, decode };
    CodexError(Kind kind, const std::string& message, int systemError = 0)
        : Error(kind == Kind::launch   ? "codex_launch_failed"
                : kind == Kind::decode ? "codex_unreadable"
                                       : "codex_failed",
                message),
          kind_(kind),
          systemError_(systemError) {}
    Kind kind() const { return kind_; }
    int systemError() const { return systemError_; }

private:
    Kind kind_;
    int systemError_;
};

struct CodexConnection {
    enum class Status { unavailable, installMirelo, available, configured, moved, conflict, manual };

    // Where Codex is installed: the location the user-defaults key names, or the `codex` found on PATH.
    std::optional<std::filesystem::path> app;
    // The command-line executable there, when it is a regular executable file.
    std::optional<std::filesystem::path> codex;
    // This program's own executable.
    std::filesystem::path mirelo;
    // How long one run of the tool may take before its process group is killed.
    std::chrono::milliseconds deadline{8000};

    // The user-defaults key holding the absolute path of the Codex executable.
    static constexpr std::string_view locationKey = "codexExecutablePath";

    // From the standard user defaults, $PATH and /proc/self/exe. Never fails.
    static CodexConnection installed();
    // The same search over the given defaults and PATH text, for the given own executable.
    static CodexConnection locate(const platform::UserDefaults& defaults, std::string_view searchPath,
                                  std::filesystem::path mirelo);

    // Never throws; every failure of asking Codex reads as manual.
    Status status() const noexcept;
    // Registers "mirelo" when Codex lists no such entry and returns the status read afterwards.
    // Throws CodexError.
    Status connect() const;

private:
    Status readStatus(const std::filesystem::path& executable) const;
};

std::string_view rawValue(CodexConnection::Status status);

}  // namespace mirelo::automation
