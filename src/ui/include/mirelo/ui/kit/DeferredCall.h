// A call run once after the current event, however often it is asked for meanwhile: views rebuild
// themselves this way, so a control is never deleted inside its own signal.
#pragma once

#include <functional>

class QObject;

namespace mirelo::ui {

class DeferredCall {
public:
    DeferredCall(QObject& owner, std::function<void()> call) : owner_(owner), call_(std::move(call)) {}

    void schedule();
    bool pending() const { return pending_; }
    // Runs the call now; a scheduled run still comes but finds nothing to do.
    void runNow();

private:
    QObject& owner_;
    std::function<void()> call_;
    bool pending_ = false;
};

}  // namespace mirelo::ui
