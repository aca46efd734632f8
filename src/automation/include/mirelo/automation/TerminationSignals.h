// SIGINT and SIGTERM as cancellation requests instead of process termination.
#pragma once

#include <thread>

#include "mirelo/core/Cancellation.h"
#include "mirelo/platform/FileDescriptor.h"

namespace mirelo::automation {

// Blocks SIGINT and SIGTERM in the calling thread, which every thread started later inherits; ignores
// SIGPIPE so a closed standard output is a failed write, not a death. Call first thing in main.
void blockTerminationSignals();

// While it lives, one thread takes SIGINT and SIGTERM (blocked everywhere, so they stay pending for it):
// the first cancels `flag`, a later one also `giveUp`, which asks the run to end at once. Once it is gone
// the signals stay blocked, so they end nothing.
class SignalCancellation {
public:
    SignalCancellation(CancellationFlag& flag, CancellationFlag& giveUp);
    ~SignalCancellation();
    SignalCancellation(const SignalCancellation&) = delete;
    SignalCancellation& operator=(const SignalCancellation&) = delete;

private:
    static void watch(int signals, int stop, CancellationFlag& flag, CancellationFlag& giveUp);

    platform::FileDescriptor signals_;
    platform::FileDescriptor stop_;
    std::thread watcher_;
};

}  // namespace mirelo::automation
