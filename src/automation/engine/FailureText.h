// The description a caught failure is reported with.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirelo::automation {

// ProcessingError and PDFCompressionError describe themselves by their code, CodecError by its sentence,
// anything else by what(). Call only from inside a catch block.
std::string failureDescription(const std::exception& error);

// The English text of a display text key, for failures that have no fixed automation message of their own.
std::string englishText(std::string_view key);

// How the failure of processing `source` reads for a person: a file system failure in the product's
// words (the source could not be read, the output folder could not be made), the library's words and
// the path it names in parentheses; the processing core's result texts that are new keys in English;
// anything else as failureDescription says.
std::string fileFailureText(const std::exception& error, const std::filesystem::path& source);
std::string resultFailureText(const std::string& error);

}  // namespace mirelo::automation
