// Where a job prepared before its turn waits between its encoding and its first write.
#pragma once

#include <condition_variable>
#include <mutex>

namespace mirelo::app {

// The scheduler prepares the next waiting jobs while the admitted ones run: they read, decode and encode
// on their own threads and wait here, before anything reaches the disk, until the scheduler admits them
// (open) or gives them up (drop). Shared by the scheduler and the job's worker.
class JobGate {
public:
    // Thrown by pass() on a dropped gate; the job writes nothing and reports nothing.
    struct Dropped {};

    // Lets a waiting or later pass() through. No effect once dropped.
    void open();
    // Makes a waiting or later pass() throw Dropped. No effect once opened.
    void drop();
    // Blocks until the gate is opened or dropped.
    void pass();
    bool wasDropped() const;

private:
    enum class State { closed, open, dropped };
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::closed;
};

}  // namespace mirelo::app
