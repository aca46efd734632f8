// Cooperative cancellation: one flag per piece of work, and the one error cancelled work ends with.
#pragma once

#include <memory>
#include <mutex>

#include "mirelo/platform/Error.h"

namespace mirelo {

// The single cancellation error. Recognised by its type, never by its text.
class CancellationError : public Error {
public:
    CancellationError() : Error("cancelled", "cancelled") {}
};

class CancellationFlag {
public:
    CancellationFlag() = default;
    CancellationFlag(const CancellationFlag&) = delete;
    CancellationFlag& operator=(const CancellationFlag&) = delete;

    void cancel() {
        std::lock_guard guard(lock_);
        cancelled_ = true;
    }
    bool isCancelled() const {
        std::lock_guard guard(lock_);
        return cancelled_;
    }
    // Throws CancellationError once the flag is set.
    void check() const {
        if (isCancelled()) throw CancellationError();
    }

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

using SharedCancellationFlag = std::shared_ptr<CancellationFlag>;

}  // namespace mirelo
