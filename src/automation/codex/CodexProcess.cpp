// Runs the Codex tool under a deadline that ends its whole process group.
#include "codex/CodexProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mirelo/platform/FileDescriptor.h"
#include "mirelo/automation/CodexConnection.h"

// Starts a tool with its standard output on a pipe, then polls that pipe and the child's exit
// together until both have ended or the deadline passes. runTool drives it: launch spawns the
// child in its own process group, Child owns the pid until it is reaped, and the process handle
// lets poll see the exit. Each early way out kills the group before the pid is released, and
// output is returned only after a zero exit status.
extern char** environ;

namespace mirelo::automation::codex {
namespace {

using Clock = std::chrono::steady_clock;

// A server list is a few kilobytes; anything near this is not one.
constexpr std::size_t outputLimit = 16 * 1024 * 1024;

CodexError loadFailure() {
    return CodexError(CodexError::Kind::executableLoad, "The Codex tool did not finish successfully.");
}

// A relative or missing HOME falls through to the user database, then to "/", so the child's
// working directory is always given as an absolute path.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    // The strings of the entry point into this buffer, so pw_dir must be copied into the returned
    // string before the function ends.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/";
}

class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        // Only an object whose init succeeded may be destroyed.
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

// The launched child: until it is reaped, its pid stays reserved, so killing its group is safe.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        // Covers exceptions thrown while the tool runs, such as a failed allocation; after a
        // normal reap it does nothing.
        if (!reaped_) killAndReap();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // True once the child has exited; it is left a zombie so that its process group id stays ours.
    bool hasExited() const {
        // With WNOHANG a child still running also returns 0, leaving si_pid at the zero set here,
        // so the pid comparison tells the two cases apart. ECHILD counts as exited, as nothing is
        // left to wait for.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
        return info.si_pid == pid_;
    }

    void killAndReap() {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        // Reaping comes last because it frees the pid, which could then name another process or
        // group; SIGKILL cannot be ignored.
        reap();
    }

    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return status;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

Child launch(const std::filesystem::path& executable, const std::vector<std::string>& arguments, int outputFd) {
    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) throw CodexError(CodexError::Kind::launch, "The Codex tool could not be started.", ENOMEM);

    const std::string home = homeDirectory();
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), outputFd, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addchdir_np(actions.get(), home.c_str());

    // Its own group, so the deadline reaches every process it starts; and the default signal
    // dispositions, since this process ignores SIGPIPE while it serves MCP.
    sigset_t everySignal;
    sigfillset(&everySignal);
    sigset_t noSignal;
    // Blocked signals are inherited across exec, so without an empty mask the child would keep
    // SIGINT and SIGTERM blocked after blockTerminationSignals().
    sigemptyset(&noSignal);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    ::posix_spawnattr_setpgroup(attributes.get(), 0);
    ::posix_spawnattr_setsigdefault(attributes.get(), &everySignal);
    ::posix_spawnattr_setsigmask(attributes.get(), &noSignal);

    const std::string program = executable.string();
    // These pointers borrow from program and arguments, which must outlive the spawn call; the
    // null at the end marks where the list stops.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (error != 0)
        throw CodexError(CodexError::Kind::launch,
                         std::string("The Codex tool could not be started: ") + std::strerror(error) + ".", error);
    return Child(pid);
}

platform::FileDescriptor openProcessHandle(pid_t pid) {
#ifdef SYS_pidfd_open
    // The handle becomes readable when the process exits, so poll can wait for it beside the pipe.
    return platform::FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    return platform::FileDescriptor();
#endif
}

}  // namespace

std::string runTool(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                    std::chrono::milliseconds deadline) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw CodexError(CodexError::Kind::launch, "The Codex tool could not be started.", errno);
    platform::FileDescriptor output(ends[0]);
    platform::FileDescriptor childEnd(ends[1]);

    // Taken before the launch, so starting the tool also uses up the deadline.
    const Clock::time_point stopAt = Clock::now() + deadline;
    Child child = launch(executable, arguments, childEnd.get());
    // While this process held a write end, the pipe would never report its end.
    childEnd.reset();

    // Without a process handle the exit is looked for between short waits.
    const platform::FileDescriptor handle = openProcessHandle(child.pid());
    constexpr int fallbackSliceMs = 20;

    std::string bytes;
    bool exited = false;
    // Either may come first: a grandchild can hold the pipe after the exit, and the child can
    // close its output and run on.
    while (output.valid() || !exited) {
        // The cast drops fractions, so 0.4 ms left counts as 0 and ends the run.
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(stopAt - Clock::now()).count();
        if (remaining <= 0) {
            output.reset();
            child.killAndReap();
            throw loadFailure();
        }
        std::array<pollfd, 2> watched{};
        nfds_t count = 0;
        // Slots are packed: with the output closed, the handle moves from slot 1 to slot 0, and -1
        // marks one not watched.
        int outputSlot = -1;
        int handleSlot = -1;
        if (output.valid()) {
            outputSlot = static_cast<int>(count);
            watched[count++] = pollfd{output.get(), POLLIN, 0};
        }
        if (!exited && handle.valid()) {
            handleSlot = static_cast<int>(count);
            watched[count++] = pollfd{handle.get(), POLLIN, 0};
        }
        int wait = static_cast<int>(remaining);
        // With 5000 ms left the wait is 20 ms, with 7 ms left it is 7.
        if (!exited && !handle.valid()) wait = std::min(wait, fallbackSliceMs);
        const int ready = ::poll(watched.data(), count, wait);
        // An interrupted poll goes on with revents still zero, so nothing is read and the next
        // turn works out the remaining time again.
        if (ready < 0 && errno != EINTR) {
            output.reset();
            child.killAndReap();
            throw loadFailure();
        }
        // A closed pipe may report only a hang-up, so any event leads to a read, which then
        // returns 0.
        if (outputSlot >= 0 && watched[outputSlot].revents != 0) {
            std::array<char, 65536> chunk;
            const ssize_t got = ::read(output.get(), chunk.data(), chunk.size());
            if (got > 0) {
                // Checked before appending: exactly 16 MiB passes, one byte more ends the run.
                if (bytes.size() + static_cast<std::size_t>(got) > outputLimit) {
                    output.reset();
                    child.killAndReap();
                    throw loadFailure();
                }
                bytes.append(chunk.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                output.reset();
            }
        }
        if (!exited) {
            if (handleSlot >= 0) exited = watched[handleSlot].revents != 0;
            else exited = child.hasExited();
        }
    }

    const int status = child.reap();
    // Death by a signal fails the first test, an exit code such as 3 the second.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw loadFailure();
    return bytes;
}

}  // namespace mirelo::automation::codex
