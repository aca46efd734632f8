// The state one optimiser run shares between its passes: the cancel callback, the failure that ends it, budgets.
#pragma once

#include "mirl_pdf.h"

#include <qpdf/QPDFObjGen.hh>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mirelo::native::pdf {

// The one internal exception: a refusal carrying its status code.
struct Failure {
    std::int32_t status;
};

struct ObjectKeyHash {
    std::size_t operator()(const QPDFObjGen& key) const noexcept {
        return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.getObj())) << 32) |
                                          static_cast<std::uint32_t>(key.getGen()));
    }
};

// qpdf catches exceptions thrown from inside its pipelines and turns them into warnings, so a failure raised
// there is also remembered here and raised again once control is back in our code.
class RunState {
public:
    RunState(mirl_pdf_cancel_fn cancel, void* context) : cancel_(cancel), context_(context) {}

    void* context() const { return context_; }

    [[noreturn]] void fail(std::int32_t status) {
        if (!pending_) pending_ = status;
        throw Failure{status};
    }
    void pollCancellation() {
        if (cancel_ != nullptr && cancel_(context_) != 0) fail(MIRL_PDF_CANCELLED);
    }
    // Raises a failure that a qpdf call swallowed.
    void rethrowPending() const {
        if (pending_) throw Failure{*pending_};
    }
    // Content parsing re-reads a form at every draw, so nested forms can multiply work without bound; each token
    // and each form draw spends one unit.
    void spendWork(std::uint64_t units) {
        workSpent_ += units;
        if (workSpent_ > workBudget) fail(MIRL_PDF_UNSUPPORTED);
    }

    static constexpr std::uint64_t workBudget = std::uint64_t{1} << 28;

private:
    mirl_pdf_cancel_fn cancel_;
    void* context_;
    std::optional<std::int32_t> pending_;
    std::uint64_t workSpent_ = 0;
};

}  // namespace mirelo::native::pdf
