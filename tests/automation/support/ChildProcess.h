// Runs the built `mirelo` as a user would: own HOME and XDG folders, captured output, exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::testing {

struct RunResult {
    int status = -1;        // the exit status, or -1 when the child did not exit normally
    int signal = 0;         // the terminating signal, when there was one
    std::string out;
    std::string err;
};

// A sandboxed user: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME under one folder.
struct UserHome {
    std::filesystem::path home;
    std::filesystem::path config() const { return home / ".config"; }
    std::filesystem::path data() const { return home / ".local/share"; }
    std::filesystem::path dataDirectory() const { return data() / "mirelo"; }
    std::filesystem::path defaultsFile() const { return config() / "mirelo" / "defaults.json"; }
};

// Where the child's standard error goes: a pipe, or the slave side of a new pseudo-terminal (so that
// isatty(2) is true in the child), read from its master side.
enum class ErrorStream { pipe, terminal };

// A started child; its output is read while it runs, so it never blocks on a full pipe.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const UserHome& user,
                 const std::filesystem::path& workingDirectory = {}, ErrorStream error = ErrorStream::pipe);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // Reads both streams until standard output (or standard error) holds `text`; false when the child
    // closes them first or the time runs out. What was read stays part of the final result.
    bool readUntil(std::string_view text, bool fromError = false,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // True while the child has not exited.
    bool running();
    // Reads both streams to their end and reaps the child.
    RunResult wait();

private:
    // One poll round over the open streams; false once both are closed.
    bool readSome(int timeoutMilliseconds);

    RunResult read_;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
};

// Starts `mirelo` with the arguments and waits for it.
RunResult runMirelo(const std::vector<std::string>& arguments, const UserHome& user,
                    const std::filesystem::path& workingDirectory = {});

std::filesystem::path mireloExecutable();

}  // namespace mirelo::testing
