// Failure descriptions of the processing core's error types.
#include "engine/FailureText.h"

#include "mirelo/codecs/PDFCompressionError.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/ProcessingError.h"

namespace mirelo::automation {

std::string failureDescription(const std::exception& error) {
    if (const auto* processing = dynamic_cast<const ProcessingError*>(&error)) return processing->errorDescription();
    if (const auto* codec = dynamic_cast<const CodecError*>(&error)) return codec->errorDescription();
    if (const auto* pdf = dynamic_cast<const PDFCompressionError*>(&error)) return pdf->errorDescription();
    return error.what();
}

}  // namespace mirelo::automation
