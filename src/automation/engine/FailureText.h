// The description a caught failure is reported with.
#pragma once

#include <exception>
#include <string>

namespace mirelo::automation {

// ProcessingError and PDFCompressionError describe themselves by their code, CodecError by its sentence,
// anything else by what(). Call only from inside a catch block.
std::string failureDescription(const std::exception& error);

}  // namespace mirelo::automation
