// Background tasks and main-thread timers on Qt Core.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "mirelo/app/BackgroundWork.h"

namespace mirelo::app {
namespace {

// Back on the main thread through the application object, which outlives every owner of tasks; the
// liveness check runs there, so nothing is applied after the tasks object is gone.
void postToMain(const std::weak_ptr<char>& alive, std::function<void()> call) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, call = std::move(call)] {
            if (alive.lock() && call) call();
        },
        Qt::QueuedConnection);
}

// A worker gives way to the main thread: while every core encodes, the windows still get the processor
// when they need it. Niceness is per thread on Linux; each pool thread lowers its own once.
void yieldToMainThread() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    const auto thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) ::setpriority(PRIO_PROCESS, thread, std::min(now + 5, 19));
}

class QtTimerTask final : public CancellableTask {
public:
    explicit QtTimerTask(QTimer* timer) : timer_(timer) {}
    void cancel() override {
        if (!timer_) return;
        timer_->stop();
        // The timer may be cancelled from inside its own timeout; let the event loop delete it afterwards.
        timer_->deleteLater();
    }

private:
    QPointer<QTimer> timer_;
};

}  // namespace

struct QtMainTimer::Receiver : QObject {};

QtBackgroundTasks::QtBackgroundTasks(int threads)
    : alive_(std::make_shared<char>()), pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(threads > 0 ? threads : QThread::idealThreadCount());
}

QtBackgroundTasks::~QtBackgroundTasks() {
    // What is still queued never runs; what runs ends at its next check, and comes back to nobody.
    pool_->clear();
    pool_->waitForDone();
}

void QtBackgroundTasks::run(std::function<Continuation()> work) {
    std::weak_ptr<char> alive = alive_;
    pool_->start([alive, work = std::move(work)] {
        yieldToMainThread();
        postToMain(alive, work());
    });
}

void QtBackgroundTasks::post(std::function<void()> call) { postToMain(alive_, std::move(call)); }

QtMainTimer::QtMainTimer() : receiver_(std::make_unique<Receiver>()) {}
QtMainTimer::~QtMainTimer() = default;

std::shared_ptr<CancellableTask> QtMainTimer::after(std::chrono::milliseconds delay, std::function<void()> action) {
    // Owned by the receiver, so a timer never outlives this object; it deletes itself once it has fired.
    auto* timer = new QTimer(receiver_.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        timer->deleteLater();
        action();
    });
    timer->start(delay);
    return std::make_shared<QtTimerTask>(timer);
}

}  // namespace mirelo::app
