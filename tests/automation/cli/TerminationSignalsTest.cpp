// SIGINT and SIGTERM reach the run as requests: the first cancels it, a later one gives it up at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "mirelo/automation/TerminationSignals.h"

namespace mirelo::automation {
namespace {

bool becomesSet(const CancellationFlag& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!flag.isCancelled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag.isCancelled();
}

TEST(SignalCancellation, TheFirstSignalCancelsAndALaterOneGivesUp) {
    sigset_t termination, before;
    sigemptyset(&termination);
    sigaddset(&termination, SIGINT);
    sigaddset(&termination, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &termination, &before), 0);  // as the command line's main does
    CancellationFlag cancellation, giveUp;
    {
        const SignalCancellation signals(cancellation, giveUp);
        ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
        EXPECT_TRUE(becomesSet(cancellation));
        EXPECT_FALSE(giveUp.isCancelled());
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        EXPECT_TRUE(becomesSet(giveUp));
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
}  // namespace mirelo::automation
