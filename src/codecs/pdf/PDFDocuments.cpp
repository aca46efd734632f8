// Quiet qpdf (through the native layer) and poppler documents from memory.
#include "PDFDocuments.h"

#include "mirelo/native/PdfDocument.h"

#include <poppler-global.h>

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
    return native::pdf::openQuietly("PDF", data.data(), data.size(), lenient);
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
