// PDFCodec::validate against a source: what counts as the same document.
#include "mirelo/codecs/PDFCodec.h"

#include "PdfFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace mirelo::testing {
namespace {

using Decorate = std::function<void(PdfBuilder&, QPDFObjectHandle page)>;

// Checks which differences PDFCodec::validate accepts between an output and its source, and which
// outputs it refuses on their own. Both sides come from document, which always builds the same two
// pages, so a case differs from the source only by its text and its decorate callback. The table
// feeds ComparesPageForPage one case at a time, and the last test covers validation without a
// usable source.
Bytes document(const std::string& text, const Decorate& decorate = {}) {
    PdfBuilder builder;
    // The text is placed inside a PDF string in parentheses, so a backslash or an unbalanced
    // parenthesis in it would break the content stream.
    QPDFObjectHandle page =
        builder.addPage("BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET", PdfBuilder::textResources());
    builder.addPage("", {});
    // Receives the first page only; the builder lets a case reach the rest of the document. An
    // empty callback leaves everything as it is.
    if (decorate) decorate(builder, page);
    return builder.bytes();
}

// One row of the table. The name becomes part of the test name, so it has to be unique and made of
// letters and digits.
struct ValidateCase {
    const char* name;
    std::string text;
    Decorate decorate;
    bool passes;
};

class AgainstSource : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(AgainstSource, ComparesPageForPage) {
    // The source is the same for every case; only the output varies.
    const Bytes source = document("Same words");
    const Bytes output = document(GetParam().text, GetParam().decorate);
    // A failing case may throw any PDFCompressionError, as the kind is not checked here.
    if (GetParam().passes)
        EXPECT_NO_THROW(PDFCodec::validate(output, source));
    else
        EXPECT_THROW(PDFCodec::validate(output, source), PDFCompressionError);
}

INSTANTIATE_TEST_SUITE_P(
    Differences, AgainstSource,
    ::testing::Values(
        ValidateCase{"identical", "Same words", {}, true},
        ValidateCase{"otherText", "Other words", {}, false},
        ValidateCase{"extraPage", "Same words", [](PdfBuilder& b, QPDFObjectHandle) { b.addPage("", {}); }, false},
        ValidateCase{"rotated", "Same words",
                     [](PdfBuilder&, QPDFObjectHandle page) { page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90)); },
                     false},
        ValidateCase{"fullTurnIsNoTurn", "Same words",
                     [](PdfBuilder&, QPDFObjectHandle page) { page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(360)); },
                     true},
        ValidateCase{"boxWithinTolerance", "Same words",
                     [](PdfBuilder&, QPDFObjectHandle page) {
                         // Wider by 0.0000005 points, which still counts as the same box. Together
                         // with the 0.00001 in the next case this pins the tolerance between the
                         // two values.
                         page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612.0000005 792]"));
                     },
                     true},
        ValidateCase{"boxBeyondTolerance", "Same words",
                     [](PdfBuilder&, QPDFObjectHandle page) {
                         page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 612.00001 792]"));
                     },
                     false},
        ValidateCase{"trimBoxAdded", "Same words",
                     [](PdfBuilder&, QPDFObjectHandle page) {
                         // The media box is untouched, so a differing trim box alone must be
                         // enough to fail.
                         page.replaceKey("/TrimBox", QPDFObjectHandle::parse("[10 10 600 780]"));
                     },
                     false},
        ValidateCase{"annotationAdded", "Same words",
                     [](PdfBuilder&, QPDFObjectHandle page) {
                         // Text and boxes stay equal, so only the added annotation can cause the
                         // refusal.
                         page.replaceKey("/Annots",
                                         QPDFObjectHandle::parse("[<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>]"));
                     },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValidateAlone, OutputMustBeAnOpenUnencryptedPdfWithPages) {
    // The source may be left out; the output is then judged by itself.
    EXPECT_NO_THROW(PDFCodec::validate(document("Alone")));
    // A source that does not open is ignored.
    const Bytes junk{'%', 'P', 'D', 'F', '-', '1'};
    EXPECT_NO_THROW(PDFCodec::validate(document("Alone"), std::span<const std::uint8_t>(junk)));
    PdfBuilder locked;
    locked.addPage("", {});
    EXPECT_THROW(PDFCodec::validate(locked.encryptedBytes("")), PDFCompressionError);
    // A PDF that opens but has no pages is not a valid output.
    EXPECT_THROW(PDFCodec::validate(PdfBuilder().bytes()), PDFCompressionError);
    // The same bytes that were ignored as a source are refused as an output.
    EXPECT_THROW(PDFCodec::validate(junk), PDFCompressionError);
}

}  // namespace
}  // namespace mirelo::testing
