// posix_spawn of an executable in a sandboxed environment; outputs drained by poll while the test waits.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Starts one program with its three standard streams tied to the test, and collects its output,
// exit status and peak memory. The constructor makes the pipes or pseudo-terminal, spawns the
// child and keeps the parent's ends. Reading goes through pump, which moves ready bytes into two
// buffers; line takes text out of one, readUntil only searches them, and wait hands over what is
// left. A descriptor of -1 means closed, and `reaped_` guards the process id, so the child is
// neither signalled nor waited for after it has been collected.
extern char** environ;

namespace mirelo::testing {
namespace {

std::vector<std::string> sandboxEnvironment(const UserHome& user) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // The inherited values are dropped first, as a duplicate name would leave it open which
        // one the child sees. Everything else passes through unchanged.
        const std::string_view text = *entry;
        if (text.starts_with("HOME=") || text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("XDG_DATA_HOME="))
            continue;
        environment.emplace_back(text);
    }
    environment.push_back("HOME=" + user.home.string());
    environment.push_back("XDG_CONFIG_HOME=" + user.config().string());
    environment.push_back("XDG_DATA_HOME=" + user.data().string());
    return environment;
}

// The result points into `texts`, which must stay alive and unchanged until the spawn is done; the
// null pointer ends the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Resetting to -1 makes a second call harmless and marks the stream as closed for the read loops.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                           const UserHome& user, const std::filesystem::path& workingDirectory,
                           ErrorStream error) {
    // Close-on-exec keeps the parent's ends out of the child, while the dup2 copies stay open. If
    // the child held the write end of its own input, it would never see that input end.
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (error == ErrorStream::terminal) {
        // errPipe[0] is the master, errPipe[1] the slave; neither is inherited beyond the dup2.
        if (::openpty(&errPipe[0], &errPipe[1], nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        ::fcntl(errPipe[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(errPipe[1], F_SETFD, FD_CLOEXEC);
    } else if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // The change of folder happens in the child before the executable is loaded, so a relative
    // executable path is resolved from there.
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = sandboxEnvironment(user);
    auto argvPointers = pointers(argv);
    auto environmentPointers = pointers(environment);
    const int spawned = ::posix_spawn(&pid_, argv.front().c_str(), &actions, nullptr, argvPointers.data(),
                                      environmentPointers.data());
    // The parent must also give up the child's ends: while it held a write end itself, reading
    // that output would never reach the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    err_ = errPipe[0];
    // The destructor does not run when a constructor throws, so the parent's ends are closed here
    // by hand.
    if (spawned != 0) {
        closeFd(in_);
        closeFd(out_);
        closeFd(err_);
        reaped_ = true;
        throw std::runtime_error("posix_spawn failed");
    }
}

ChildProcess::~ChildProcess() {
    closeFd(in_);
    // A child not yet collected is killed first, so the waitpid cannot hang on one that would keep
    // running, and no zombie is left.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeFd(out_);
    closeFd(err_);
}

void ChildProcess::signal(int number) const {
    // Once reaped, the process id may belong to another process.
    if (!reaped_) ::kill(pid_, number);
}

bool ChildProcess::send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (in_ < 0) return false;
        // A pipe may take only part of the bytes; the loop goes on with the rest.
        const ssize_t n = ::write(in_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void ChildProcess::closeInput() { closeFd(in_); }

void ChildProcess::closeOutput() {
    closeFd(out_);
    // Unread text is dropped as well, so line finds nothing more and the final result has an empty
    // `out`.
    outBuffer_.clear();
}

// One round of reading whatever is ready; false when both outputs are closed or nothing came in time.
bool ChildProcess::pump(int timeoutMs) {
    // poll skips negative descriptors, so one closed stream does not disturb the other.
    pollfd watched[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (out_ < 0 && err_ < 0) return false;
    const int ready = ::poll(watched, 2, timeoutMs);
    // An interrupted poll counts as a round, so callers try again with the time they have left.
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    int* fds[2] = {&out_, &err_};
    std::string* targets[2] = {&outBuffer_, &errBuffer_};
    for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, not just POLLIN: a hang-up may come with bytes still to
        // fetch, and the read then reveals the end.
        if (watched[i].fd < 0 || !watched[i].revents) continue;
        char buffer[65536];
        const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            targets[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // End of a pipe; a terminal's master reads EIO once the child's side is closed.
            closeFd(*fds[i]);
        }
    }
    return true;
}

std::optional<std::string> ChildProcess::line(std::chrono::milliseconds patience) {
    // Fixed once, so steady output on standard error cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // The buffer is checked before the descriptor, so lines already read are still returned
        // after the stream has closed. A last piece without a line feed stays for wait.
        if (const auto end = outBuffer_.find('\n'); end != std::string::npos) {
            std::string text = outBuffer_.substr(0, end);
            outBuffer_.erase(0, end + 1);
            return text;
        }
        if (out_ < 0) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || (!pump(static_cast<int>(left.count())) && out_ >= 0)) return std::nullopt;
    }
}

bool ChildProcess::readUntil(std::string_view text, bool fromError, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Searching the whole buffer again finds text that was split over two reads. Anything already
    // taken by line is no longer there.
    const std::string& target = fromError ? errBuffer_ : outBuffer_;
    while (target.find(text) == std::string::npos) {
        if (out_ < 0 && err_ < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pump(static_cast<int>(left.count()));
    }
    return true;
}

bool ChildProcess::running() {
    if (reaped_) return false;
    rusage usage{};
    const pid_t ended = ::wait4(pid_, &status_, WNOHANG, &usage);
    if (ended != pid_) return true;
    // The status and peak memory are kept in members, because a child can be collected only once
    // and wait still has to report them.
    reaped_ = true;
    maxResidentKiB_ = usage.ru_maxrss;
    return false;
}

RunResult ChildProcess::wait() {
    // A child that reads its input to the end would otherwise never finish. The outputs are then
    // drained before the child is reaped, since it could block on a full pipe; the drain has no
    // time limit.
    closeInput();
    while (out_ >= 0 || err_ >= 0) pump(-1);
    if (!reaped_) {
        rusage usage{};
        while (::wait4(pid_, &status_, 0, &usage) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        maxResidentKiB_ = usage.ru_maxrss;
    }
    RunResult result;
    // Only one of the two applies: after a signal `status` stays -1, after a normal exit `signal`
    // stays 0.
    if (WIFEXITED(status_)) result.status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    result.out = std::move(outBuffer_);
    result.err = std::move(errBuffer_);
    result.maxResidentKiB = maxResidentKiB_;
    return result;
}

}  // namespace mirelo::testing
