// posix_spawn of the executable with a sandboxed environment and both output pipes drained by poll.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// Starts the executable as a child with its own HOME and XDG variables, no input, and standard
// output and error captured. The constructor spawns it and keeps the two read ends; readSome moves
// whatever they hold into read_ and closes each at its end, and both readUntil and wait are loops
// over it. Reaping happens once, in running, wait or the destructor, and reaped_ records it so
// that no later call waits for or kills a pid that is already gone.
extern char** environ;

namespace mirelo::testing {
namespace {

std::vector<std::string> sandboxEnvironment(const UserHome& user) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text = *entry;
        // The inherited values are dropped rather than followed by the new ones, because with two
        // entries of one name the child's lookup could find the old one first.
        if (text.starts_with("HOME=") || text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("XDG_DATA_HOME="))
            continue;
        environment.emplace_back(text);
    }
    environment.push_back("HOME=" + user.home.string());
    environment.push_back("XDG_CONFIG_HOME=" + user.config().string());
    environment.push_back("XDG_DATA_HOME=" + user.data().string());
    return environment;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive the spawn and stay
// unchanged. The closing null marks the end, which both argv and the environment need.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::filesystem::path mireloExecutable() { return MIRELO_EXECUTABLE; }

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const UserHome& user,
                           const std::filesystem::path& workingDirectory, ErrorStream error) {
    int outPipe[2];
    int errPipe[2];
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
    // dup2 leaves the copies at 1 and 2 open across exec, while the close-on-exec originals
    // disappear from the child.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    std::vector<std::string> argv{mireloExecutable().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = sandboxEnvironment(user);
    auto argvPointers = pointers(argv);
    auto environmentPointers = pointers(environment);
    const int spawned = ::posix_spawn(&pid_, argv.front().c_str(), &actions, nullptr, argvPointers.data(),
                                      environmentPointers.data());
    // The parent gives up its own copies of the write ends here as well; while one stayed open,
    // reading would never reach the end of the stream.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    // posix_spawn returns the error number itself. A constructor that throws gets no destructor
    // call, so both read ends are closed by hand.
    if (spawned != 0) {
        ::close(out_);
        ::close(err_);
        throw std::runtime_error("posix_spawn failed");
    }
}

ChildProcess::~ChildProcess() {
    // SIGKILL cannot be caught, so the wait ends, and no zombie is left when a test stops early.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

void ChildProcess::signal(int number) const { ::kill(pid_, number); }

bool ChildProcess::readSome(int timeoutMilliseconds) {
    // poll skips an entry whose descriptor is negative, so a stream already closed (-1) can stay
    // in the array.
    pollfd watched[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* targets[2] = {&read_.out, &read_.err};
    int* descriptors[2] = {&out_, &err_};
    if (out_ < 0 && err_ < 0) return false;
    // An interrupted poll counts as a round that read nothing, so callers try again; another
    // failure ends their loops. A timeout gives 0, leaves revents empty and falls through to the
    // final test.
    if (::poll(watched, 2, timeoutMilliseconds) < 0) return errno == EINTR;
    for (int i = 0; i < 2; ++i) {
        // Any event leads to a read, not just POLLIN, because a hang-up may be reported alone and
        // only the read reveals the end.
        if (watched[i].fd < 0 || !watched[i].revents) continue;
        char buffer[65536];
        const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            targets[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // End of a pipe; a terminal's master reads EIO once the child's side is closed.
            ::close(*descriptors[i]);
            *descriptors[i] = -1;
        }
    }
    return out_ >= 0 || err_ >= 0;
}

bool ChildProcess::readUntil(std::string_view text, bool fromError, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string& target = fromError ? read_.err : read_.out;
    while (target.find(text) == std::string::npos) {
        // The time left is worked out anew each round, so steady output cannot extend the limit: 5
        // s into a 20 s wait, poll gets at most 15000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The text is looked for once more, since the last round may have added it while closing
        // the final stream.
        if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return target.find(text) != std::string::npos;
    }
    return true;
}

bool ChildProcess::running() {
    if (reaped_) return false;
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    // With WNOHANG the result is 0 while the child runs. Its pid means it has just been reaped,
    // and the status must be stored now because the system hands it out once.
    if (ended != pid_) return true;
    reaped_ = true;
    if (WIFEXITED(status)) read_.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) read_.signal = WTERMSIG(status);
    return false;
}

RunResult ChildProcess::wait() {
    // Both streams are drained before waiting for the exit: a child stuck writing to a full pipe
    // would never exit.
    while (readSome(-1)) {
    }
    if (!reaped_) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        if (WIFEXITED(status)) read_.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) read_.signal = WTERMSIG(status);
    }
    return read_;
}

RunResult runMirelo(const std::vector<std::string>& arguments, const UserHome& user,
                    const std::filesystem::path& workingDirectory) {
    ChildProcess child(arguments, user, workingDirectory);
    return child.wait();
}

}  // namespace mirelo::testing
