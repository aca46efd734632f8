// The one way work leaves the main thread and comes back to it, and the main thread's timers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QThreadPool;

namespace mirelo::app {

// A pending piece of work that can be called off (a deferred notice, a timer).
class CancellableTask {
public:
    virtual ~CancellableTask() = default;
    virtual void cancel() = 0;
};

// Work that leaves the main thread: `work` runs on a background thread and touches only what it
// captured; the continuation it returns runs on the main thread afterwards. Whoever captures itself
// in a continuation checks there that it still exists.
class BackgroundTasks {
public:
    using Continuation = std::function<void()>;
    virtual ~BackgroundTasks() = default;
    virtual void run(std::function<Continuation()> work) = 0;
    // Any thread: runs `call` on the main thread later, in order with the continuations; for work that
    // reports while it runs (progress, one result of several).
    virtual void post(std::function<void()> call) = 0;
};

// Work run away from the main thread one piece after another, in the order it was handed over: writes
// of one file that must reach the disk in turn.
class SerialTasks {
public:
    virtual ~SerialTasks() = default;
    virtual void run(std::function<void()> work) = 0;
    // Blocks until every piece handed over so far has run.
    virtual void wait() = 0;
};

// Serial work on a thread of its own, at the caller's priority: it is short and others wait for it.
// Destroying it runs what was handed over first.
class ThreadSerialTasks final : public SerialTasks {
public:
    ThreadSerialTasks();
    ~ThreadSerialTasks() override;
    void run(std::function<void()> work) override;
    void wait() override;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

// Single-shot calls on the main thread; a cancelled one never fires. Dropping the handle does not
// cancel it.
class MainTimer {
public:
    virtual ~MainTimer() = default;
    virtual std::shared_ptr<CancellableTask> after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

// Background tasks on a thread pool of their own (one thread a core unless told otherwise), so that Qt's
// global pool, which the raster painter splits large fills over, is never taken by our work; calls come
// back through the event loop and are dropped once this object is gone, which waits for work under way.
class QtBackgroundTasks final : public BackgroundTasks {
public:
    explicit QtBackgroundTasks(int threads = 0);
    ~QtBackgroundTasks() override;
    void run(std::function<Continuation()> work) override;
    void post(std::function<void()> call) override;

private:
    std::shared_ptr<char> alive_;
    std::unique_ptr<QThreadPool> pool_;
};

// Single-shot QTimers on the main thread, dropped once this object is gone.
class QtMainTimer final : public MainTimer {
public:
    QtMainTimer();
    ~QtMainTimer() override;
    std::shared_ptr<CancellableTask> after(std::chrono::milliseconds delay, std::function<void()> action) override;

private:
    struct Receiver;
    std::unique_ptr<Receiver> receiver_;
};

}  // namespace mirelo::app
