// Posting a deferred call through the owner's event loop.
#include "mirelo/ui/kit/DeferredCall.h"

#include <QTimer>

namespace mirelo::ui {

void DeferredCall::schedule() {
    if (pending_) return;
    pending_ = true;
    // The timer is the owner's, so it never fires into an owner that is gone.
    QTimer::singleShot(0, &owner_, [this] {
        if (pending_) runNow();
    });
}

void DeferredCall::runNow() {
    pending_ = false;
    call_();
}

}  // namespace mirelo::ui
