// Quiet qpdf and poppler documents from memory.
#include "PDFDocuments.h"

#include <poppler-global.h>
#include <qpdf/QPDFLogger.hh>

#include <climits>
#include <mutex>

namespace mirelo::pdf {
namespace {

void ignorePopplerMessage(const std::string&, void*) {}

// poppler's message hook is process-wide; it is set once, before the first document.
void silencePopplerOnce() {
    static std::once_flag silenced;
    std::call_once(silenced, [] { poppler::set_debug_error_function(&ignorePopplerMessage, nullptr); });
}

}  // namespace

std::unique_ptr<QPDF> openStructure(std::span<const std::uint8_t> data, bool lenient) {
    auto pdf = std::make_unique<QPDF>();
    auto logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    pdf->setLogger(logger);
    pdf->setSuppressWarnings(true);
    pdf->setAttemptRecovery(lenient);
    pdf->processMemoryFile("PDF", reinterpret_cast<const char*>(data.data()), data.size(), nullptr);
    return pdf;
}

std::unique_ptr<poppler::document> openRendering(std::span<const std::uint8_t> data) {
    silencePopplerOnce();
    if (data.empty() || data.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size())));
    if (!document || document->is_locked()) return nullptr;
    return document;
}

}  // namespace mirelo::pdf
