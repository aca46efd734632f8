// The call that processes one job's source into its outputs, as the model hands it to a background task.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/OutputResult.h"
#include "mirelo/core/Preset.h"
#include "mirelo/pipeline/ImageProcessor.h"

namespace mirelo::app {

struct ProcessRequest {
    std::filesystem::path source;
    Preset preset;
    ProcessingOptions options;
    std::optional<std::filesystem::path> rootOverride;
    const CancellationFlag* cancellation = nullptr;
    OutputNamingContext naming;
    std::optional<std::string> expectedSourceDigest;
    std::vector<OutputResult> previous;
    std::optional<ImageFormat> expectedInputFormat;
    std::optional<std::vector<std::string>> outputDirectoryParts;
    // Told of each output just before its name is claimed, so the model can note the commit durably.
    ImageProcessor::CommitRecorder beforeCommit;
    // For a job prepared before its turn: called once the source is encoded in memory, before anything is
    // written or reported; what it throws ends the job with nothing written.
    std::function<void()> beforeFirstWrite;
};

// Synchronous, on the calling background thread; calls `onResult` right after each result. Failures before
// any output are thrown (CancellationError for a cancelled run).
using JobProcessor = std::function<std::vector<OutputResult>(
    const ProcessRequest& request, const std::function<void(const OutputResult&)>& onResult)>;

// The processing core's processAll.
JobProcessor pipelineProcessor();

// The text a failure is shown with, as describeFailure gives it for processing a source ("source_unavailable"
// for a file that is gone or unreadable); "processing_failed" for a failure nothing is known of.
std::string failureText(const std::exception_ptr& error);

}  // namespace mirelo::app
