// Background tasks and main-thread timers on Qt Core.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include "mirelo/app/WatchLoop.h"

namespace mirelo::app {

struct QtMainTimer::Receiver : QObject {};

QtBackgroundTasks::QtBackgroundTasks() : alive_(std::make_shared<char>()) {}
QtBackgroundTasks::~QtBackgroundTasks() = default;

void QtBackgroundTasks::run(std::function<Continuation()> work) {
    std::weak_ptr<char> alive = alive_;
    QThreadPool::globalInstance()->start([alive, work = std::move(work)] {
        Continuation continuation = work();
        // Back on the main thread through the application object, which outlives every model; the
        // liveness check runs there, so nothing is applied after this object is gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, continuation = std::move(continuation)] {
                if (alive.lock() && continuation) continuation();
            },
            Qt::QueuedConnection);
    });
}

QtMainTimer::QtMainTimer() : receiver_(std::make_unique<Receiver>()) {}
QtMainTimer::~QtMainTimer() = default;

void QtMainTimer::after(std::chrono::milliseconds delay, std::function<void()> action) {
    QTimer::singleShot(delay, receiver_.get(), std::move(action));
}

}  // namespace mirelo::app
