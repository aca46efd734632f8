// Hands work from background threads to the model's thread; closed when the model goes, so late work is dropped.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <mutex>

namespace mirelo::app {

class Mailbox {
public:
    explicit Mailbox(QObject* receiver) : receiver_(receiver) {}

    // Any thread. The call runs later on the receiver's thread, and only while the receiver exists
    // (Qt drops events posted to an object when it is deleted).
    void post(std::function<void()> call) {
        std::lock_guard guard(lock_);
        if (receiver_) QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
    }

    // The receiver's thread, from its destructor.
    void close() {
        std::lock_guard guard(lock_);
        receiver_ = nullptr;
    }

private:
    std::mutex lock_;
    QObject* receiver_;
};

}  // namespace mirelo::app
