// Turning the error that ended one output into its final result.
#pragma once

#include "mirelo/core/OutputResult.h"

#include <exception>

namespace mirelo::pipeline {

// `cancelled` for the cancellation error, `failed` otherwise, with the error's failure message as
// describeFailure gives it for an output ("output_write_failed (reason)" for a file system failure).
OutputResult endedResult(const Uuid& id, std::exception_ptr error);

}  // namespace mirelo::pipeline
