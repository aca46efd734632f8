// PDFCodec::validate: the output opens cleanly and matches its source page for page.
#include "mirelo/codecs/PDFCodec.h"

#include "PDFDocuments.h"
#include "PDFPageGeometry.h"

#include <poppler-page.h>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace mirelo {
namespace {

// The slack is absolute and applies to each number of a box: 612 against 612.0000005 still
// matches, 612.00001 does not.
constexpr double boxTolerance = 1e-6;
constexpr std::array<pdf::PageBox, 5> comparedBoxes{pdf::PageBox::media, pdf::PageBox::crop, pdf::PageBox::bleed,
                                                    pdf::PageBox::trim, pdf::PageBox::art};

// A structure read and found unencrypted with at least one page, or nothing.
std::unique_ptr<QPDF> openSound(std::span<const std::uint8_t> data, bool lenient) {
    // Data that does not begin with the PDF header is turned away before qpdf parses it.
    if (!PDFCodec::isPDF(data)) return nullptr;
    try {
        auto pdf = pdf::openStructure(data, lenient);
        // Listing the pages stays inside the try block because qpdf may throw while it walks the
        // page tree, and a broken tree has to count as unsound just like a file that fails to
        // open.
        if (pdf->isEncrypted() || QPDFPageDocumentHelper(*pdf).getAllPages().empty()) return nullptr;
        return pdf;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The text of every page as poppler extracts it; absent pages (or an unreadable document) give no text.
std::vector<std::optional<std::string>> pageTexts(std::span<const std::uint8_t> data, std::size_t pages) {
    // Each slot starts as nullopt, which differs from an empty string. A page that poppler can
    // load in one document but not in the other therefore makes the two lists unequal.
    std::vector<std::optional<std::string>> texts(pages);
    auto document = pdf::openRendering(data);
    if (!document) return texts;
    // The count comes from qpdf, and poppler may see fewer pages in the same data, so both limits
    // apply.
    for (std::size_t index = 0; index < pages && static_cast<int>(index) < document->pages(); ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(static_cast<int>(index)));
        if (!page) continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        texts[index] = std::string(utf8.begin(), utf8.end());
    }
    return texts;
}

// Position and size are compared separately, each within boxTolerance. A NaN makes its comparison
// false and so counts as a difference.
bool close(const pdf::PageRect& a, const pdf::PageRect& b) {
    return std::abs(a.x - b.x) <= boxTolerance && std::abs(a.y - b.y) <= boxTolerance &&
           std::abs(a.width - b.width) <= boxTolerance && std::abs(a.height - b.height) <= boxTolerance;
}

// Compares structure without rendering: rotation, number of annotations, then the five boxes.
// Annotations are compared by count, not by content.
bool samePage(QPDFPageObjectHelper& output, QPDFPageObjectHelper& source) {
    if (pdf::normalisedRotation(output) != pdf::normalisedRotation(source)) return false;
    if (output.getAnnotations().size() != source.getAnnotations().size()) return false;
    for (pdf::PageBox box : comparedBoxes) {
        auto a = pdf::pageBox(output, box);
        auto b = pdf::pageBox(source, box);
        // A box has to be missing on both sides, or present on both and close. The test of a
        // before the dereference also covers b, since the first condition has shown that they
        // agree.
        if (a.has_value() != b.has_value() || (a && !close(*a, *b))) return false;
    }
    return true;
}

// Runs from the structural checks to the text comparison, so that poppler extracts text after the
// page counts and boxes have already agreed. Exceptions from the page helpers are left to
// validate.
bool matches(std::span<const std::uint8_t> data, std::optional<std::span<const std::uint8_t>> sourceData) {
    // The output is opened without leniency, while the source below may be opened leniently: a
    // source with flaws can still serve for comparison, but the output gets no such allowance.
    auto output = openSound(data, false);
    if (!output) return false;
    std::vector<QPDFPageObjectHelper> outputPages = QPDFPageDocumentHelper(*output).getAllPages();
    // A source that does not open leaves only the checks of the output itself.
    std::unique_ptr<QPDF> source = sourceData ? openSound(*sourceData, true) : nullptr;
    std::vector<QPDFPageObjectHelper> sourcePages;
    if (source) {
        sourcePages = QPDFPageDocumentHelper(*source).getAllPages();
        // Equal counts are also what allows the loop below to use one index for both page lists.
        if (sourcePages.size() != outputPages.size()) return false;
    }
    for (std::size_t index = 0; index < outputPages.size(); ++index) {
        auto media = pdf::pageBox(outputPages[index], pdf::PageBox::media);
        // The negated form also rejects a NaN side, which a plain "<= 0" test would let through.
        if (!media || !(media->width > 0) || !(media->height > 0)) return false;
        if (source && !samePage(outputPages[index], sourcePages[index])) return false;
    }
    // Both documents are known unencrypted here, so poppler may read them.
    return !source || pageTexts(data, outputPages.size()) == pageTexts(*sourceData, sourcePages.size());
}

}  // namespace

void PDFCodec::validate(std::span<const std::uint8_t> data, std::optional<std::span<const std::uint8_t>> source) {
    bool sound = false;
    try {
        // A std::exception from either library while comparing counts as a failed validation, so
        // callers see the one error thrown below instead of a qpdf error.
        sound = matches(data, source);
    } catch (const std::exception&) {
        sound = false;
    }
    if (!sound) throw PDFCompressionError::validation();
}

}  // namespace mirelo
