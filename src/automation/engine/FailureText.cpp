// Failure descriptions of the processing core's error types.
#include "engine/FailureText.h"

#include <system_error>

#include "mirelo/app/TextLookup.h"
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

std::string englishText(std::string_view key) { return app::TextTables::installed()->lookup("en", key); }

std::string fileFailureText(const std::exception& error, const std::filesystem::path& source) {
    if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        const std::string reason = file->code().message();
        if (file->path1() == source) return englishText("source_unavailable") + " (" + reason + ")";
        // The only other paths the processing core touches before its outputs are the output folders.
        return englishText("output_folder_failed") + " (" + reason + ": " + file->path1().string() + ")";
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return englishText("output_write_failed") + " (" + system->code().message() + ")";
    return failureDescription(error);
}

std::string resultFailureText(const std::string& error) {
    if (error == "output_write_failed") return englishText(error);
    return error;
}

}  // namespace mirelo::automation
