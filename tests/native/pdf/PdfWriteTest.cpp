// What the optimiser writes: object streams, recompressed Flate, metadata removal, unchanged pages.
#include "PdfFixtures.h"
#include "PdfTestCallbacks.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

namespace mirelo::testing {
namespace {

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

bool hasObjectStream(QPDF& pdf) {
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isStream()) continue;
        QPDFObjectHandle type = object.getDict().getKey("/Type");
        if (type.isName() && type.getName() == "/ObjStm") return true;
    }
    return false;
}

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
        if (keep) EXPECT_EQ(written->pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Quarterly");
    }
}

}  // namespace
}  // namespace mirelo::testing
