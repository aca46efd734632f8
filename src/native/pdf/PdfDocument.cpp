// A QPDF whose messages all go to a null sink.
#include "mirelo/native/PdfDocument.h"

#include <qpdf/QPDFLogger.hh>

namespace mirelo::native::pdf {

std::unique_ptr<QPDF> openQuietly(const char* description, const std::uint8_t* data, std::size_t length,
                                  bool attemptRecovery) {
    auto pdf = std::make_unique<QPDF>();
    auto logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    pdf->setLogger(logger);
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(attemptRecovery);
    pdf->processMemoryFile(description, reinterpret_cast<const char*>(data), length, nullptr);
    return pdf;
}

}  // namespace mirelo::native::pdf
