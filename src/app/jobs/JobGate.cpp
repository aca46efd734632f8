// The gate of a job prepared ahead.
#include "mirelo/app/JobGate.h"

namespace mirelo::app {

// Holds a caller of pass until open or drop decides; whichever of the two comes first wins, and
// later calls change nothing.
void JobGate::open() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::closed) return;
        state_ = State::open;
    }
    changed_.notify_all();
}

void JobGate::drop() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::closed) return;
        state_ = State::dropped;
    }
    changed_.notify_all();
}

void JobGate::pass() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::closed; });
    // Thrown rather than returned, so work prepared ahead unwinds without going past the gate.
    if (state_ == State::dropped) throw Dropped{};
}

bool JobGate::wasDropped() const {
    std::lock_guard lock(mutex_);
    return state_ == State::dropped;
}

}  // namespace mirelo::app
