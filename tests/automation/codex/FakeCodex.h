// A fake `codex` command-line tool in a temporary folder, shared by the connection's tests and the settings window's.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "TempDir.h"
#include "mirelo/automation/CodexConnection.h"

namespace mirelo::automation {

// Records each call, answers "mcp list --json" with list.json (exit status from list.status) and
// makes "mcp add" write the entry it was given, so the next listing reads it back.
inline constexpr std::string_view fakeCodex = R"sh(#!/bin/sh
dir=$(dirname "$0")
for a in "$@"; do printf '%s\n' "$a" >> "$dir/calls"; done
echo "--" >> "$dir/calls"
pwd > "$dir/pwd"
readlink /proc/self/fd/0 > "$dir/stdin"
case "$1 $2" in
  "mcp list") cat "$dir/list.json"; exit "$(cat "$dir/list.status" 2>/dev/null || echo 0)" ;;
  "mcp add")
    [ -f "$dir/add.fails" ] && exit 1
    printf '[{"name":"%s","enabled":true,"transport":{"type":"stdio","command":"%s","args":["%s"]}}]' "$3" "$5" "$6" > "$dir/list.json" ;;
esac
)sh";

inline std::filesystem::path writeExecutable(const mirelo::testing::TempDir& dir, std::string_view name,
                                             std::string_view text) {
    const std::filesystem::path path = dir.write(name, text);
    ::chmod(path.c_str(), 0755);
    return path;
}

struct FakeInstall {
    mirelo::testing::TempDir dir;
    std::filesystem::path codex = writeExecutable(dir, "bin/codex", fakeCodex);
    std::filesystem::path mirelo = writeExecutable(dir, "install dir/mirelo", "#!/bin/sh\n");

    CodexConnection connection() const {
        CodexConnection c;
        c.app = codex;
        c.codex = codex;
        c.mirelo = mirelo;
        c.deadline = std::chrono::milliseconds(5000);
        return c;
    }
    void list(std::string_view json) const { dir.write("bin/list.json", json); }
    std::string calls() const {
        std::error_code error;
        return std::filesystem::exists(dir / "bin/calls", error) ? mirelo::testing::readText(dir / "bin/calls")
                                                                 : std::string();
    }
};

}  // namespace mirelo::automation
