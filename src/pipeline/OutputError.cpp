// The error-to-result rule shared by the image and PDF paths.
#include "OutputError.h"

#include "PDFRoute.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/ProcessingError.h"

namespace mirelo::pipeline {

OutputResult endedResult(const Uuid& id, std::exception_ptr error) {
    OutputResult result{id, OutputResult::Status::failed, std::nullopt, std::nullopt};
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError& cancelled) {
        result.status = OutputResult::Status::cancelled;
        result.error = cancelled.what();
    } catch (const ProcessingError& failure) {
        result.error = failure.errorDescription();
    } catch (const CodecError& failure) {
        result.error = failure.errorDescription();
    } catch (const std::exception& failure) {
        result.error = pdf::errorText(failure).value_or(failure.what());
    } catch (...) {
        result.error = "unknown error";
    }
    return result;
}

}  // namespace mirelo::pipeline
