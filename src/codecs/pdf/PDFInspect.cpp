// PDFCodec::inspect: page count and first-page size through qpdf, the thumbnail through poppler.
#include "mirelo/codecs/PDFCodec.h"

#include "PDFDocuments.h"
#include "PDFPageGeometry.h"
#include "PDFThumbnailRender.h"

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <cstdlib>

namespace mirelo {
namespace {

// Reports a PDF's page count, first-page size and, where possible, a thumbnail. The structure is
// opened leniently and must be unencrypted before the page is measured; failures up to there are
// thrown as PDFCompressionError. Only then is the data opened a second time for rendering, where a
// failure merely leaves the thumbnail empty.
constexpr double twoToThe63 = 9223372036854775808.0;

// The upper bound keeps the later cast to a 64-bit integer defined; infinite and NaN sides are
// refused too.
bool usableSide(double side) { return std::isfinite(side) && side > 0 && side < twoToThe63; }

std::unique_ptr<QPDF> openForInspection(std::span<const std::uint8_t> data) {
    try {
        auto pdf = pdf::openStructure(data, true);
        // Encryption is caught in two places: here when the file opens anyway, and below when
        // opening fails for want of a password.
        if (pdf->isEncrypted()) throw PDFCompressionError::encrypted();
        return pdf;
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) throw PDFCompressionError::encrypted();
        throw PDFCompressionError::invalid();
    } catch (const PDFCompressionError&) {
        throw;
    } catch (const std::exception&) {
        throw PDFCompressionError::invalid();
    }
}

}  // namespace

PDFInfo PDFCodec::inspect(std::span<const std::uint8_t> data) {
    if (!isPDF(data)) throw PDFCompressionError::invalid();
    auto document = openForInspection(data);
    PDFInfo info;
    double width = 0;
    double height = 0;
    try {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(*document).getAllPages();
        if (pages.empty()) throw PDFCompressionError::invalid();
        auto crop = pdf::pageBox(pages.front(), pdf::PageBox::crop);
        if (!crop || !usableSide(crop->width) || !usableSide(crop->height)) throw PDFCompressionError::invalid();
        // The remainder is 90 for 90 and 270, and -90 for -90, hence the absolute value. A 612 ×
        // 792 page rotated by 270 is reported as 792 × 612.
        const bool quarterTurn = std::llabs(pdf::storedRotation(pages.front()) % 180) == 90;
        width = quarterTurn ? crop->height : crop->width;
        height = quarterTurn ? crop->width : crop->height;
        info.pageCount = static_cast<std::int64_t>(pages.size());
        // Rounds up, so 595.28 points become 596; the thumbnail gets the unrounded size.
        info.width = static_cast<std::int64_t>(std::ceil(width));
        info.height = static_cast<std::int64_t>(std::ceil(height));
    } catch (const PDFCompressionError&) {
        throw;
    } catch (const std::exception&) {
        throw PDFCompressionError::invalid();
    }
    // qpdf has found the document unencrypted, so poppler may read it; a missing thumbnail is no failure.
    try {
        if (auto rendering = pdf::openRendering(data)) info.thumbnail = pdf::renderThumbnail(*rendering, width, height);
    } catch (const std::exception&) {
        info.thumbnail.reset();
    }
    return info;
}

}  // namespace mirelo
