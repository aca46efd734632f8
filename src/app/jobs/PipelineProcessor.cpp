// The model's processing call over the pipeline's processAll, and the texts failures are shown with.
#include "mirelo/app/JobProcessing.h"

#include "mirelo/core/Error.h"
#include "mirelo/pipeline/ImageProcessor.h"

namespace mirelo::app {

JobProcessor pipelineProcessor() {
    return [](const ProcessRequest& request, const std::function<void(const OutputResult&)>& onResult) {
        const CancellationFlag unset;
        ImageProcessor::ProcessAllExtras extras;
        extras.expectedSourceDigest = request.expectedSourceDigest;
        extras.previous = request.previous;
        extras.expectedInputFormat = request.expectedInputFormat;
        extras.outputDirectoryParts = request.outputDirectoryParts;
        extras.onResult = onResult;
        extras.beforeCommit = request.beforeCommit;
        extras.beforeFirstWrite = request.beforeFirstWrite;
        return ImageProcessor::processAll(request.source, request.preset, request.options, request.rootOverride,
                                          request.cancellation ? *request.cancellation : unset, request.naming,
                                          extras);
    };
}

std::string failureText(const std::exception_ptr& error) {
    // The whole job processes its source: a file system failure is a source that vanished or became
    // unreadable after it was queued.
    const FailureDescription description = describeFailure(error, {FailureSite::Step::source, {}});
    return description.unknown ? "processing_failed" : failureMessage(description);
}

}  // namespace mirelo::app
