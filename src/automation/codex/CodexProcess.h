// One run of the Codex tool as a child process with a hard deadline.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace mirelo::automation::codex {

// Runs `executable` with `arguments` (no shell) in its own process group, from the home directory,
// with standard input and standard error on /dev/null, and returns what it wrote to standard output.
// Throws CodexError: `launch` when it cannot start, `executableLoad` for a non-zero exit or when the
// deadline passes; at the deadline the whole process group is killed and the child reaped, so a tool
// that ignores SIGTERM or leaves a grandchild holding the pipe cannot keep the caller waiting.
std::string runTool(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds deadline);

}  // namespace mirelo::automation::codex
