// SIGINT and SIGTERM taken on one thread through a signalfd, whose only effect is to cancel the run (and,
// from the second on, to give it up).
#include "mirelo/automation/TerminationSignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <system_error>

namespace mirelo::automation {
namespace {

sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

platform::FileDescriptor openSignalDescriptor() {
    const sigset_t set = terminationSet();
    // Blocking again here is harmless and keeps the signalfd meaningful for this thread at least.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
    return platform::FileDescriptor(fd);
}

platform::FileDescriptor openStopDescriptor() {
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    return platform::FileDescriptor(fd);
}

}  // namespace

void blockTerminationSignals() {
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

SignalCancellation::SignalCancellation(CancellationFlag& flag, CancellationFlag& giveUp)
    : signals_(openSignalDescriptor()), stop_(openStopDescriptor()),
      watcher_(watch, signals_.get(), stop_.get(), std::ref(flag), std::ref(giveUp)) {}

SignalCancellation::~SignalCancellation() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
    if (watcher_.joinable()) watcher_.join();
}

void SignalCancellation::watch(int signals, int stop, CancellationFlag& flag, CancellationFlag& giveUp) {
    pollfd watched[2] = {{signals, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents) return;
        signalfd_siginfo info {};
        while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            if (flag.isCancelled()) giveUp.cancel();
            flag.cancel();
        }
    }
}

}  // namespace mirelo::automation
