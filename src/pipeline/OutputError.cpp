// The error-to-result rule shared by the image and PDF paths.
#include "OutputError.h"

#include "mirelo/core/Error.h"

namespace mirelo::pipeline {

OutputResult endedResult(const Uuid& id, std::exception_ptr error) {
    // Writing, reading back or naming the output file in its folder: the key, with the system's reason
    // (a full disk, a read-only volume) kept beside it for every front end to show.
    const FailureDescription description = describeFailure(error, {FailureSite::Step::output, {}});
    const auto status = description.cancelled ? OutputResult::Status::cancelled : OutputResult::Status::failed;
    return {id, status, std::nullopt, description.unknown ? "unknown error" : failureMessage(description)};
}

}  // namespace mirelo::pipeline
