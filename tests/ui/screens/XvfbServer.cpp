// Starting Xvfb with -displayfd, so it names a free display itself, and stopping it again.
#include "XvfbServer.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mirelo::testing {
namespace {

constexpr int startTimeoutMs = 20000;

// Closes both ends of a pipe unless released.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
};

}  // namespace

XvfbServer::XvfbServer(const std::string& size) {
    Pipe ready;
    const std::string fd = std::to_string(ready.fds[1]);
    // The server ends once its last client has gone, so a test process that is killed (as the kill test
    // does to its own child) leaves no server behind.
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", size + "x24", "-nolisten", "tcp",
                                  "-terminate"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's chatter about keyboards and fonts is not the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start Xvfb: " + std::string(std::strerror(spawned)));
    ::close(ready.fds[1]);
    ready.fds[1] = -1;

    std::string number;
    pollfd waiting{ready.fds[0], POLLIN, 0};
    while (number.empty() || number.back() != '\n') {
        const int polled = ::poll(&waiting, 1, startTimeoutMs);
        if (polled < 0 && errno == EINTR) continue;
        std::array<char, 32> chunk{};
        const ssize_t got = polled > 0 ? ::read(ready.fds[0], chunk.data(), chunk.size()) : 0;
        if (got <= 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            throw std::runtime_error("Xvfb did not report a display");
        }
        number.append(chunk.data(), static_cast<std::size_t>(got));
    }
    number.pop_back();
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace mirelo::testing
