// The error-to-result rule shared by the image and PDF paths.
#include "OutputError.h"

#include <system_error>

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
    } catch (const std::system_error&) {
        // Writing, reading back or naming the output file in its folder; the library's text would reach
        // every front end as it stands.
        result.error = "output_write_failed";
    } catch (const std::exception& failure) {
        result.error = pdf::errorText(failure).value_or(failure.what());
    } catch (...) {
        result.error = "unknown error";
    }
    return result;
}

}  // namespace mirelo::pipeline
