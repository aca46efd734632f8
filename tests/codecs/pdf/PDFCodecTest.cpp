// PDFCodec: detection, digest, inspection, compression with real JPEG re-encoding, validation.
#include "mirelo/codecs/PDFCodec.h"

#include "PDFCompressionCallbacks.h"
#include "PdfFixtures.h"

#include <lcms2.h>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace mirelo::testing {
namespace {

// Runs PDFCodec on small PDFs built in memory and checks what it reports, writes or refuses.
// Inputs come from textPage, imageAtOneInch or a PdfBuilder in the test itself, pass through
// inspect or compress, and are reopened with readPdf or measured by storedImage when the bytes
// alone say too little. Failures are compared by error value, with sourceChanged standing in where
// nothing was thrown. The view made by span only borrows its bytes, so the buffer has to live
// until the codec call returns.
std::span<const std::uint8_t> span(const Bytes& bytes) { return {bytes.data(), bytes.size()}; }
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(PDFCompressionErrorValues, RawValuesRoundTripAndDescribeThemselves) {
    const std::vector<std::pair<PDFCompressionError, std::string>> expected{
        {PDFCompressionError::invalid(), "pdf_invalid"},
        {PDFCompressionError::encrypted(), "pdf_encrypted"},
        {PDFCompressionError::signedDocument(), "pdf_signed"},
        {PDFCompressionError::unsupported(), "pdf_unsupported"},
        {PDFCompressionError::encoding(), "pdf_encoding_failed"},
        {PDFCompressionError::validation(), "pdf_validation_failed"},
        {PDFCompressionError::sourceChanged(), "pdf_source_changed"}};
    for (const auto& [error, raw] : expected) {
        EXPECT_EQ(error.errorDescription(), raw);
        EXPECT_EQ(PDFCompressionError::fromRawValue(raw), error);
        // The hash must equal that of the raw string, so an error and its raw value land on the
        // same hash.
        EXPECT_EQ(std::hash<PDFCompressionError>{}(error), std::hash<std::string_view>{}(raw));
    }
    // Lookup is exact: a changed letter case or a missing pdf_ prefix gives no error value at all.
    EXPECT_FALSE(PDFCompressionError::fromRawValue("pdf_Invalid"));
    EXPECT_FALSE(PDFCompressionError::fromRawValue("invalid"));
}

TEST(PDFCodecBytes, DetectionNeedsTheFullHeaderAtTheStart) {
    // Four characters are not enough, since the dash is part of the header. The leading space two
    // lines down shows that the header is not searched for further in.
    EXPECT_FALSE(PDFCodec::isPDF(span(bytesOf("%PDF"))));
    EXPECT_TRUE(PDFCodec::isPDF(span(bytesOf("%PDF-1.7"))));
    EXPECT_FALSE(PDFCodec::isPDF(span(bytesOf(" %PDF-1.7"))));
    EXPECT_FALSE(PDFCodec::isPDF({}));
}

TEST(PDFCodecBytes, DigestIsLowerCaseSha256) {
    // An empty span is valid input and gives the well-known SHA-256 of zero bytes.
    EXPECT_EQ(PDFCodec::digest({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(PDFCodec::digest(span(bytesOf("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The decorate callback runs after the page exists and before the bytes are written, so whatever
// it changes in the page, the catalog or the page list ends up in the result.
Bytes textPage(const std::function<void(PdfBuilder&, QPDFObjectHandle page)>& decorate = {}) {
    PdfBuilder builder;
    QPDFObjectHandle page = builder.addPage("0 0 0 rg 100 100 400 400 re f BT /F1 24 Tf 72 700 Td (Hello Mirelo) Tj ET",
                                            PdfBuilder::textResources());
    if (decorate) decorate(builder, page);
    return builder.bytes();
}

TEST(PDFCodecInspect, QuarterTurnSwapsAndRoundsUpTheCropBox) {
    const Bytes source = textPage([](PdfBuilder& b, QPDFObjectHandle page) {
        // The box is 612.2 by 792 points. A turn of 270 degrees swaps it to 792 by 612.2, and
        // rounding up gives the expected 792 by 613; plain rounding would give 612.
        page.replaceKey("/CropBox", QPDFObjectHandle::parse("[0 0 612.2 792]"));
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(270));
        // The blank second page raises the count to 2 while the reported size still comes from the
        // first page.
        b.addPage("", {});
    });
    const PDFInfo info = PDFCodec::inspect(span(source));
    EXPECT_EQ(info.pageCount, 2);
    EXPECT_EQ(info.width, 792);
    EXPECT_EQ(info.height, 613);
    ASSERT_TRUE(info.thumbnail);
    // The limit applies to the longer side, whichever that is after the turn.
    EXPECT_EQ(std::max(info.thumbnail->width, info.thumbnail->height), 96);
    // Four bytes per pixel with no padding between rows.
    EXPECT_EQ(info.thumbnail->rgba.size(), static_cast<std::size_t>(info.thumbnail->width * info.thumbnail->height * 4));
    bool anyDark = false;
    // Looks at the red sample of each pixel. The page has a black 400 by 400 square, so a
    // thumbnail without a dark pixel would mean that the page was never drawn.
    for (std::size_t at = 0; at < info.thumbnail->rgba.size(); at += 4) anyDark |= info.thumbnail->rgba[at] < 64;
    EXPECT_TRUE(anyDark);
}

TEST(PDFCodecInspect, HalfTurnKeepsTheSides) {
    const Bytes source = textPage([](PdfBuilder&, QPDFObjectHandle page) {
        // Only quarter turns swap the sides, so at 180 degrees width stays 612 and height 792.
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(180));
    });
    const PDFInfo info = PDFCodec::inspect(span(source));
    EXPECT_EQ(info.width, 612);
    EXPECT_EQ(info.height, 792);
}

TEST(PDFCodecInspect, FailuresAreInvalidOrEncrypted) {
    PdfBuilder locked;
    locked.addPage("", {});
    // The lambda turns the exception into a value. If inspect throws nothing it returns
    // sourceChanged, which differs from encrypted and fails the comparison.
    EXPECT_EQ(
        [&] {
            try {
                PDFCodec::inspect(span(locked.encryptedBytes("")));
            } catch (const PDFCompressionError& error) {
                return error;
            }
            return PDFCompressionError::sourceChanged();
        }(),
        PDFCompressionError::encrypted());
    const Bytes zeroWidth = textPage([](PdfBuilder&, QPDFObjectHandle page) {
        // The left and right edges are both 10, so the page has no width.
        page.replaceKey("/CropBox", QPDFObjectHandle::parse("[10 0 10 792]"));
    });
    // Four ways to be invalid: an empty crop box, a header with no document behind it, another
    // file format, and a well-formed PDF without pages.
    for (const Bytes& bad : {zeroWidth, bytesOf("%PDF-1.4\nnot really"), bytesOf("GIF89a"), PdfBuilder().bytes()}) {
        try {
            PDFCodec::inspect(span(bad));
            // ADD_FAILURE does not leave the loop, so the remaining inputs are still tried after
            // one is wrongly accepted.
            ADD_FAILURE() << "inspected " << bad.size() << " bytes";
        } catch (const PDFCompressionError& error) {
            EXPECT_EQ(error, PDFCompressionError::invalid());
        }
    }
}

// What the first page's picture looks like inside a written PDF. The byte count is taken after all
// filters are undone, so divided by width times height it gives the number of channels.
struct StoredImage {
    std::string filter;
    long long width = 0, height = 0;
    std::size_t decodedBytes = 0;
};

StoredImage storedImage(const Bytes& pdf) {
    // The object handles below belong to this document, so it stays open until the numbers have
    // been read out.
    auto opened = readPdf(pdf);
    auto pages = QPDFPageDocumentHelper(opened->pdf).getAllPages();
    // Expects a picture named /Im0 on the first page. Reading through getAttribute also finds
    // resources inherited from a parent node.
    QPDFObjectHandle image = pages.at(0).getAttribute("/Resources", false).getKey("/XObject").getKey("/Im0");
    QPDFObjectHandle dictionary = image.getDict();
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    // A filter given as an array yields an empty name, so a test expecting /DCTDecode also demands
    // that it is the sole filter. Decoding at qpdf_dl_all undoes JPEG as well.
    return {filter.isName() ? filter.getName() : "", dictionary.getKey("/Width").getIntValue(),
            dictionary.getKey("/Height").getIntValue(), image.getStreamData(qpdf_dl_all)->getSize()};
}

Bytes imageAtOneInch(int side, int components) {
    PdfBuilder builder;
    QPDFObjectHandle image = builder.addImage(side, side, components);
    // The matrix scales the picture to 72 by 72 points, which is one inch, so the side in pixels
    // is also its resolution per inch.
    builder.addPage("q 72 0 0 72 72 72 cm /Im0 Do Q BT /F1 12 Tf 72 700 Td (Caption) Tj ET",
                    PdfBuilder::textResources({{"/Im0", image}}));
    return builder.bytes();
}

TEST(PDFCodecCompress, ThousandPixelsAtOneInchBecomeAHundredAtLevelOne) {
    const Bytes source = imageAtOneInch(1000, 3);
    CancellationFlag flag;
    // 1000 pixels on one inch are reduced to 100 pixels per inch at this level, hence 100 by 100.
    const Bytes output = PDFCodec::compress(span(source), Quality::smallest, false, flag);
    const StoredImage image = storedImage(output);
    EXPECT_EQ(image.filter, "/DCTDecode");
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 100);
    // 30000 bytes means three channels, so colour was not lost on the way.
    EXPECT_EQ(image.decodedBytes, 100u * 100u * 3u);
    // The output has to be less than a tenth of the source.
    EXPECT_LT(output.size() * 10, source.size());
}

TEST(PDFCodecCompress, LevelFourKeepsThePixelSize) {
    const Bytes source = imageAtOneInch(1000, 3);
    CancellationFlag flag;
    // The same picture at 1000 pixels per inch passes through this level without being scaled
    // down.
    const StoredImage image = storedImage(PDFCodec::compress(span(source), Quality::detailed, false, flag));
    EXPECT_EQ(image.width, 1000);
    EXPECT_EQ(image.height, 1000);
}

TEST(PDFCodecCompress, GreyImagesStayGrey) {
    const Bytes source = imageAtOneInch(400, 1);
    CancellationFlag flag;
    const StoredImage image = storedImage(PDFCodec::compress(span(source), Quality::compact, false, flag));
    EXPECT_EQ(image.filter, "/DCTDecode");
    EXPECT_EQ(image.width, 150);
    // 22500 bytes is one per pixel. Had the grey picture been turned into RGB, it would decode to
    // 67500.
    EXPECT_EQ(image.decodedBytes, 150u * 150u);
}

TEST(PDFCodecCompress, TextAndAnnotationsSurvive) {
    const Bytes source = [] {
        PdfBuilder builder;
        QPDFObjectHandle image = builder.addImage(600, 600, 3);
        QPDFObjectHandle page = builder.addPage("q 72 0 0 72 72 72 cm /Im0 Do Q BT /F1 12 Tf 72 700 Td (Kept words) Tj ET",
                                                PdfBuilder::textResources({{"/Im0", image}}));
        page.replaceKey("/Annots", QPDFObjectHandle::parse(
                                       "[<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) >>]"));
        return builder.bytes();
    }();
    CancellationFlag flag;
    const Bytes output = PDFCodec::compress(span(source), Quality::smallest, false, flag);
    // Validation against the source covers the words on the page; the annotation is counted
    // separately below.
    EXPECT_NO_THROW(PDFCodec::validate(span(output), span(source)));
    auto opened = readPdf(output);
    auto pages = QPDFPageDocumentHelper(opened->pdf).getAllPages();
    EXPECT_EQ(pages.at(0).getAnnotations().size(), 1u);
}

// Runs one compression and hands back its error as a value. An exception of another type is not
// caught here and fails the calling test.
PDFCompressionError compressError(const Bytes& source) {
    CancellationFlag flag;
    try {
        PDFCodec::compress(span(source), Quality::balanced, false, flag);
    } catch (const PDFCompressionError& error) {
        return error;
    }
    return PDFCompressionError::sourceChanged();  // stands for "nothing thrown"
}

TEST(PDFCodecCompress, RefusalsMapToTheirErrors) {
    PdfBuilder locked;
    locked.addPage("", {});
    EXPECT_EQ(compressError(locked.encryptedBytes("")), PDFCompressionError::encrypted());
    EXPECT_EQ(compressError(textPage([](PdfBuilder& b, QPDFObjectHandle) {
                  // A signature field with a value marks the document as signed. The value is just
                  // the number 1, so the refusal does not depend on a readable signature.
                  QPDFObjectHandle field =
                      b.pdf().makeIndirectObject(QPDFObjectHandle::parse("<< /FT /Sig /T (s) /V 1 >>"));
                  QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
                  form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
                  b.pdf().getRoot().replaceKey("/AcroForm", form);
              })),
              PDFCompressionError::signedDocument());
    EXPECT_EQ(compressError(textPage([](PdfBuilder& b, QPDFObjectHandle) {
                  // The pdfaid:part entry in the catalog's XMP metadata declares PDF/A
                  // conformance, and such a document is refused instead of rewritten.
                  QPDFObjectHandle xmp = QPDFObjectHandle::newStream(
                      &b.pdf(), "<rdf:Description xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\"/>");
                  xmp.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
                  b.pdf().getRoot().replaceKey("/Metadata", xmp);
              })),
              PDFCompressionError::unsupported());
    // The first input has the header but no document after it, the second lacks even the header;
    // both must end in the same error.
    EXPECT_EQ(compressError(bytesOf("%PDF-1.7 broken")), PDFCompressionError::invalid());
    EXPECT_EQ(compressError(bytesOf("plain text")), PDFCompressionError::invalid());
}

TEST(PDFCodecCompress, KeptMetadataReturnsTheSourceWhenNothingIsGained) {
    // So small that object streams and an xref stream cost more than they save.
    PdfBuilder builder;
    builder.addPage("", {});
    const Bytes source = builder.bytes();
    CancellationFlag flag;
    const Bytes stripped = PDFCodec::compress(span(source), Quality::highest, false, flag);
    // Guards the next check, which says something only if the rewrite without metadata gained
    // nothing.
    ASSERT_GE(stripped.size(), source.size());
    EXPECT_EQ(PDFCodec::compress(span(source), Quality::highest, true, flag), source);
}

TEST(PDFCodecCompress, NeverLargerThanTheSourceAtAnyLevelOrMetadataSetting) {
    // A small picture and its soft mask, both PNG-predicted: the writer's own structure costs more than it saves.
    PdfBuilder builder;
    // 300 pixels across 300 points is 72 pixels per inch, already below the 100 that the smallest
    // level leaves in the test above, so scaling down cannot pay for the writer's overhead.
    QPDFObjectHandle image = builder.addPredictedImage(300, 200, 3, true);
    builder.addPage("q 300 0 0 200 72 72 cm /Im0 Do Q", PdfBuilder::xobjectResources({{"/Im0", image}}));
    const Bytes source = builder.bytes();
    CancellationFlag flag;
    for (Quality quality : allQualities)
        for (bool keep : {false, true}) {
            const Bytes output = PDFCodec::compress(span(source), quality, keep, flag);
            EXPECT_LE(output.size(), source.size()) << "level " << rawValue(quality) << " keep " << keep;
        }
}

TEST(PDFCodecCompress, ASetFlagCancelsBeforeAnyWork) {
    CancellationFlag flag;
    // The flag is set before the call, and the result must be CancellationError, not one of the
    // PDF errors.
    flag.cancel();
    EXPECT_THROW(PDFCodec::compress(span(imageAtOneInch(10, 3)), Quality::smallest, false, flag), CancellationError);
}

}  // namespace
}  // namespace mirelo::testing
