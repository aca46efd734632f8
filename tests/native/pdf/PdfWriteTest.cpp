// What the optimiser writes: object streams, recompressed Flate, metadata removal, unchanged pages.
#include "PdfFixtures.h"
#include "PdfTestCallbacks.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

namespace mirelo::testing {
namespace {

// Each page has its own number in its text, so swapped or repeated pages show up when contents are
// compared. Metadata sits in two separate places, the trailer's Info dictionary and the catalog's
// XMP stream, and removal has to reach both.
Bytes documentWithMetadata() {
    PdfBuilder builder;
    for (int page = 0; page < 3; ++page)
        builder.addPage("BT /F1 12 Tf 72 700 Td (Page " + std::to_string(page) + ") Tj ET",
                        PdfBuilder::textResources());
    builder.pdf().getTrailer().replaceKey(
        "/Info", builder.pdf().makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Quarterly) /Author (Ann) >>")));
    QPDFObjectHandle xmp = QPDFObjectHandle::newStream(&builder.pdf(), "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    xmp.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    builder.pdf().getRoot().replaceKey("/Metadata", xmp);
    return builder.bytes();
}

// A missing /Type reads as a null object, so the isName() test must come before getName().
bool hasObjectStream(QPDF& pdf) {
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isStream()) continue;
        QPDFObjectHandle type = object.getDict().getKey("/Type");
        if (type.isName() && type.getName() == "/ObjStm") return true;
    }
    return false;
}

// Returns the decoded content, which makes the comparison independent of how the stream was
// compressed. It expects /Contents to be a single stream, not an array.
std::string pageContent(QPDF& pdf, int index) {
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    auto data = pages.at(index).getObjectHandle().getKey("/Contents").getStreamData();
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

TEST(Writing, EveryLevelWritesObjectStreamsAndKeepsPages) {
    const Bytes source = documentWithMetadata();
    for (int level = 1; level <= 5; ++level) {
        RecordingCallbacks callbacks;
        const Compressed result = compress(source, level, true, callbacks);
        ASSERT_EQ(result.status, 0) << "level " << level;
        auto written = readPdf(result.bytes);
        EXPECT_TRUE(hasObjectStream(written->pdf));
        auto original = readPdf(source);
        // An ASSERT, because the loop below indexes three pages and at() would throw on a shorter
        // list.
        ASSERT_EQ(QPDFPageDocumentHelper(written->pdf).getAllPages().size(), 3u);
        for (int page = 0; page < 3; ++page)
            EXPECT_EQ(pageContent(written->pdf, page), pageContent(original->pdf, page));
    }
}

TEST(Writing, MetadataIsRemovedUnlessKept) {
    const Bytes source = documentWithMetadata();
    for (bool keep : {false, true}) {
        RecordingCallbacks callbacks;
        const Compressed result = compress(source, 5, keep, callbacks);
        ASSERT_EQ(result.status, 0);
        auto written = readPdf(result.bytes);
        EXPECT_EQ(written->pdf.getTrailer().hasKey("/Info"), keep);
        EXPECT_EQ(written->pdf.getRoot().hasKey("/Metadata"), keep);
        // Looked up only when metadata is kept, as there is otherwise no Info dictionary to read
        // from.
        if (keep) EXPECT_EQ(written->pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Quarterly");
    }
}

// A picture with a soft mask, both PNG-predicted: neither is handed to the image callback (masked images are
// left alone, the mask is never drawn itself), so only the writer's handling of their streams decides the size.
Bytes maskedPredictedPicture() {
    PdfBuilder builder;
    QPDFObjectHandle image = builder.addPredictedImage(300, 200, 3, true);
    // The matrix draws the image 300 by 200 points large, with its lower left corner at 72, 72.
    builder.addPage("q 300 0 0 200 72 72 cm /Im0 Do Q", PdfBuilder::xobjectResources({{"/Im0", image}}));
    return builder.bytes();
}

QPDFObjectHandle firstImage(QPDF& pdf) {
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // The second argument asks getAttribute not to copy a shared dictionary, so looking up the
    // image leaves the document unmodified.
    return pages.at(0).getAttribute("/Resources", false).getKey("/XObject").getKey("/Im0");
}

std::string decoded(QPDFObjectHandle stream) {
    auto data = stream.getStreamData();
    return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

TEST(Writing, PredictedImagesKeepTheirOwnEncodingAtEveryLevel) {
    const Bytes source = maskedPredictedPicture();
    auto original = readPdf(source);
    // Raw data is the stream as stored, before Flate and the predictor are undone, so these sizes
    // measure the encoding and not the picture.
    const std::size_t imageBytes = firstImage(original->pdf).getRawStreamData()->getSize();
    const std::size_t maskBytes = firstImage(original->pdf).getDict().getKey("/SMask").getRawStreamData()->getSize();
    for (int level = 1; level <= 5; ++level) {
        for (bool keep : {false, true}) {
            RecordingCallbacks callbacks;
            const Compressed result = compress(source, level, keep, callbacks);
            ASSERT_EQ(result.status, 0) << "level " << level;
            auto written = readPdf(result.bytes);
            QPDFObjectHandle image = firstImage(written->pdf);
            QPDFObjectHandle mask = image.getDict().getKey("/SMask");
            EXPECT_EQ(image.getRawStreamData()->getSize(), imageBytes) << "level " << level;
            EXPECT_EQ(mask.getRawStreamData()->getSize(), maskBytes) << "level " << level;
            // Equal sizes alone could be chance. Flate applied again without the predictor would
            // lose this entry.
            EXPECT_EQ(image.getDict().getKey("/DecodeParms").getKey("/Predictor").getIntValue(), 15);
            // Compares the samples after decoding, since streams of equal length can still differ
            // in content.
            EXPECT_EQ(decoded(image), decoded(firstImage(original->pdf)));
        }
    }
}

TEST(Writing, StreamsThatFlateShrinksAreStillRecompressed) {
    PdfBuilder builder;
    std::string content;
    for (int line = 0; line < 400; ++line) content += "BT /F1 12 Tf 72 700 Td (Same words again) Tj ET\n";
    builder.addPage(content, PdfBuilder::textResources());
    // The source is written with a separate writer because its content must start out
    // uncompressed, which shows that the compression found later came from the optimiser. Both
    // settings have to precede write(), and the buffer can be fetched only after it.
    QPDFWriter plain(builder.pdf());
    plain.setOutputMemory();
    plain.setCompressStreams(false);
    plain.write();
    const auto buffer = plain.getBufferSharedPointer();
    const Bytes source(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
    RecordingCallbacks callbacks;
    const Compressed result = compress(source, 5, false, callbacks);
    ASSERT_EQ(result.status, 0);
    auto written = readPdf(result.bytes);
    QPDFObjectHandle contents = QPDFPageDocumentHelper(written->pdf).getAllPages().at(0).getObjectHandle().getKey("/Contents");
    EXPECT_EQ(contents.getDict().getKey("/Filter").getName(), "/FlateDecode");
    // The 400 lines of 48 characters make 19200 bytes, so the stored stream must stay below 960.
    // Such repetitive text passes easily if Flate is applied, and fails by far if the stream is
    // copied as it was.
    EXPECT_LT(contents.getRawStreamData()->getSize() * 20, content.size());
    EXPECT_EQ(pageContent(written->pdf, 0), content);
}

}  // namespace
}  // namespace mirelo::testing
