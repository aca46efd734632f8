// The one executable spawner for tests: a sandboxed user's environment, pipes on all three streams.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelo::testing {

// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME under one folder, so no test touches the real ones.
struct UserHome {
    std::filesystem::path home;
    std::filesystem::path config() const { return home / ".config"; }
    std::filesystem::path data() const { return home / ".local/share"; }
    std::filesystem::path dataDirectory() const { return data() / "mirelo"; }
    std::filesystem::path defaultsFile() const { return config() / "mirelo" / "defaults.json"; }
};

struct RunResult {
    int status = -1;  // the exit status, or -1 when the child did not exit normally
    int signal = 0;   // the terminating signal, when there was one
    std::string out;
    std::string err;
    long maxResidentKiB = 0;  // the child's own peak, from wait4
};

// Where the child's standard error goes: a pipe, or the slave side of a new pseudo-terminal (so that
// isatty(2) is true in the child), read from its master side.
enum class ErrorStream { pipe, terminal };

// A started child. Both outputs are read while the test waits for a line or for the end, so the child
// never blocks on a full pipe; it is killed and reaped if the test leaves early.
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                 const UserHome& user, const std::filesystem::path& workingDirectory = {},
                 ErrorStream error = ErrorStream::pipe);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const;

    // Writes to the child's standard input; false once it no longer reads.
    bool send(std::string_view bytes);
    void closeInput();
    // Stops reading standard output, so the child's next write to it fails.
    void closeOutput();
    // The next line on standard output without its line feed; nothing at its end or after `patience`
    // (a guard against a hang only).
    std::optional<std::string> line(std::chrono::milliseconds patience = std::chrono::seconds(60));
    // Reads both outputs until standard output (or standard error) holds `text`, without taking it; false
    // when the child closes them first or the time runs out. What was read stays part of the final result.
    bool readUntil(std::string_view text, bool fromError = false,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // True while the child has not exited (it is reaped once it has).
    bool running();

    // Closes standard input, reads both outputs to their end and reaps the child.
    RunResult wait();

private:
    bool pump(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    long maxResidentKiB_ = 0;
    std::string outBuffer_;
    std::string errBuffer_;
};

#ifdef MIRELO_EXECUTABLE
// The built `mirelo`, as the test target names it.
inline std::filesystem::path mireloExecutable() { return MIRELO_EXECUTABLE; }

inline ChildProcess startMirelo(const std::vector<std::string>& arguments, const UserHome& user,
                                const std::filesystem::path& workingDirectory = {}) {
    return ChildProcess(mireloExecutable(), arguments, user, workingDirectory);
}

// Starts `mirelo` with the arguments and waits for it.
inline RunResult runMirelo(const std::vector<std::string>& arguments, const UserHome& user,
                           const std::filesystem::path& workingDirectory = {}) {
    ChildProcess child(mireloExecutable(), arguments, user, workingDirectory);
    return child.wait();
}
#endif

}  // namespace mirelo::testing
