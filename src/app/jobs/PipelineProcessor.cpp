// The model's processing call over the pipeline's processAll, and the texts failures are shown with.
#include "mirelo/app/JobProcessing.h"

#include <filesystem>
#include <system_error>

#include "mirelo/codecs/PDFCompressionError.h"
#include "mirelo/core/ProcessingError.h"
#include "mirelo/pipeline/ImageProcessor.h"
#include "mirelo/platform/Bookmark.h"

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
        return ImageProcessor::processAll(request.source, request.preset, request.options, request.rootOverride,
                                          request.cancellation ? *request.cancellation : unset, request.naming,
                                          extras);
    };
}

std::string failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProcessingError& e) {
        return e.errorDescription();
    } catch (const CodecError& e) {
        return e.errorDescription();
    } catch (const PDFCompressionError& e) {
        return e.errorDescription();
    } catch (const platform::BookmarkError&) {
        return ProcessingError::folderUnavailable().errorDescription();
    } catch (const std::filesystem::filesystem_error&) {
        // A source that vanished or became unreadable after it was queued.
        return "source_unavailable";
    } catch (const std::system_error&) {
        return "source_unavailable";
    } catch (...) {
        return "processing_failed";
    }
}

}  // namespace mirelo::app
