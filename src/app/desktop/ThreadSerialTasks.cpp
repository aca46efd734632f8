// Serial work on one thread of its own.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "mirelo/app/BackgroundWork.h"

namespace mirelo::app {

struct ThreadSerialTasks::Worker {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool busy = false;
    bool stopping = false;
    std::thread thread{[this] { loop(); }};

    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queue.empty(); });
            // What was handed over still runs when stopping: it is a write someone counts on.
            if (queue.empty()) return;
            auto work = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            // Work reports its own failures; one that throws must not take the thread, and its waiters, down.
            try {
                if (work) work();
            } catch (...) {
            }
            work = nullptr;
            lock.lock();
            busy = false;
            changed.notify_all();
        }
    }
};

ThreadSerialTasks::ThreadSerialTasks() : worker_(std::make_unique<Worker>()) {}

ThreadSerialTasks::~ThreadSerialTasks() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->changed.notify_all();
    worker_->thread.join();
}

void ThreadSerialTasks::run(std::function<void()> work) {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->queue.push_back(std::move(work));
    }
    worker_->changed.notify_all();
}

void ThreadSerialTasks::wait() {
    std::unique_lock lock(worker_->mutex);
    worker_->changed.wait(lock, [this] { return worker_->queue.empty() && !worker_->busy; });
}

}  // namespace mirelo::app
