// The documents mirl_pdf_compress refuses, and the look-alikes it must not refuse.
#include "PdfFixtures.h"
#include "PdfTestCallbacks.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <cstdio>

#include <functional>

namespace mirelo::testing {
namespace {

// The decoration runs after the page exists and before the document is serialised, so a case may
// alter the catalog, the trailer or new objects and still find its change in the returned bytes.
// Passing an empty lambda gives the undecorated baseline.
Bytes onePage(const std::function<void(PdfBuilder&)>& decorate) {
    PdfBuilder builder;
    builder.addPage("BT /F1 12 Tf 72 700 Td (Hello) Tj ET", PdfBuilder::textResources());
    decorate(builder);
    return builder.bytes();
}

// The writer drops unreferenced objects, so every decoration hangs off the catalog.
void keep(PdfBuilder& builder, QPDFObjectHandle object) {
    // The array is created on first use, so several calls on one builder add to the same list.
    // Each object is made indirect, which gives it its own number in the file instead of being
    // written inline in the catalog.
    QPDFObjectHandle root = builder.pdf().getRoot();
    if (!root.hasKey("/Kept")) root.replaceKey("/Kept", QPDFObjectHandle::newArray());
    root.getKey("/Kept").appendItem(builder.pdf().makeIndirectObject(object));
}

// The stream is created inside this builder's document, so the handle must be attached to that
// same document. It is already indirect and can be set as a /Metadata value directly.
QPDFObjectHandle metadataStream(PdfBuilder& builder, const std::string& xmp) {
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&builder.pdf(), xmp);
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    return stream;
}

// The packet binds the neutral prefix `id` to the given URI and sets `id:part` to 2, so callers
// vary nothing but the namespace. With the PDF/A URI the expected status is 4 even though the
// prefix is not the customary `pdfaid`: the URI decides, not the prefix.
std::string xmpNaming(const std::string& namespaceUri) {
    return "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description xmlns:id=\"" +
           namespaceUri + "\" id:part=\"2\"/></rdf:RDF></x:xmpmeta>";
}

// A packet whose description carries `attributes` and `content`.
std::string xmpWith(const std::string& attributes, const std::string& content) {
    // The attributes land inside the opening rdf:Description tag and the content between its tags.
    // Only `x` and `dc` are bound here, so any other prefix a caller uses needs its own xmlns
    // declaration in `attributes`.
    return "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" " +
           attributes + ">" + content + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// One row of the table: `decorate` changes a plain one-page document and `status` is the exact
// return value expected. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores.
struct RefusalCase {
    const char* name;
    std::function<void(PdfBuilder&)> decorate;
    std::int32_t status;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, GiveTheirStatus) {
    RecordingCallbacks callbacks;
    // compress() turns the status into -1000 when a failure leaves a pointer or a length behind,
    // so the status comparison below also checks that both were reset.
    const Compressed result = compress(onePage(GetParam().decorate), 1, false, callbacks);
    EXPECT_EQ(result.status, GetParam().status);
    // Output exists exactly when the status is 0. This catches both a refusal that returns data
    // and a success that returns none.
    EXPECT_EQ(result.null, GetParam().status != 0);
    // No image may reach the callback, so a refusal has to come before any image work. The
    // accepted rows draw no picture on their page, which is why the same check holds for them.
    EXPECT_TRUE(callbacks.calls.empty());
}

// The first row is the control: with no decoration the document must pass, so a refusal in a later
// row can be put down to its decoration. Refusals are paired with near misses that must give 0,
// and a new rule needs both kinds.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Refusals,
    ::testing::Values(
        RefusalCase{"plain", [](PdfBuilder&) {}, 0},
        RefusalCase{"signatureDictionary",
                    [](PdfBuilder& b) {
                        // There is no field and no /ByteRange here, so the /Type of the dictionary
                        // has to be enough.
                        keep(b, QPDFObjectHandle::parse("<< /Type /Sig /Filter /Adobe.PPKLite >>"));
                    },
                    3},
        RefusalCase{"signedField",
                    [](PdfBuilder& b) {
                        // The value is a bare number and not a signature dictionary: a signature
                        // field counts as signed as soon as /V is present. The next row drops /V
                        // and is accepted, since an empty field has nothing to invalidate.
                        keep(b, QPDFObjectHandle::parse("<< /FT /Sig /T (s) /V 7 >>"));
                    },
                    3},
        RefusalCase{"emptySignatureField",
                    [](PdfBuilder& b) { keep(b, QPDFObjectHandle::parse("<< /FT /Sig /T (s) >>")); },
                    0},
        RefusalCase{"byteRangeAndContents",
                    [](PdfBuilder& b) {
                        // Neither /Type nor /FT is given, so the pair of keys alone must identify
                        // a signature.
                        keep(b, QPDFObjectHandle::parse("<< /ByteRange [0 1 2 3] /Contents <00> >>"));
                    },
                    3},
        RefusalCase{"portfolio",
                    [](PdfBuilder& b) {
                        // This key has a meaning only in the catalog itself, so it is set there
                        // and not hung under /Kept.
                        b.pdf().getRoot().replaceKey("/Collection", QPDFObjectHandle::parse("<< /View /D >>"));
                    },
                    4},
        RefusalCase{"xfa",
                    [](PdfBuilder& b) {
                        // The field list is empty, so the refusal can rest on nothing but the /XFA
                        // key.
                        b.pdf().getRoot().replaceKey("/AcroForm",
                                                     QPDFObjectHandle::parse("<< /Fields [] /XFA (form) >>"));
                    },
                    4},
        RefusalCase{"pdfxInfo",
                    [](PdfBuilder& b) {
                        // The Info dictionary hangs off the trailer, not the catalog, and is
                        // therefore reachable without keep().
                        b.pdf().getTrailer().replaceKey(
                            "/Info", b.pdf().makeIndirectObject(QPDFObjectHandle::parse("<< /GTS_PDFXVersion (PDF/X-4) >>")));
                    },
                    4},
        RefusalCase{"pdfaCatalogMetadata",
                    [](PdfBuilder& b) {
                        b.pdf().getRoot().replaceKey("/Metadata",
                                                     metadataStream(b, xmpNaming("http://www.aiim.org/pdfa/ns/id/")));
                    },
                    4},
        RefusalCase{"pdfaMetadataOfAnImage",
                    [](PdfBuilder& b) {
                        // The image is kept but not drawn by the page, and the catalog has no
                        // metadata of its own. A check that read only the catalog's packet, or
                        // only images in use, would miss this claim.
                        QPDFObjectHandle image = b.addImage(4, 4, 3);
                        keep(b, image);
                        // The handle still refers to the stream that was kept above, so a key
                        // added afterwards reaches the written file.
                        image.getDict().replaceKey("/Metadata",
                                                   metadataStream(b, xmpNaming("http://www.aiim.org/pdfa/ns/id/")));
                    },
                    4},
        // The PDF/X schema has no "part"; only its version claims conformance.
        RefusalCase{"pdfxNamespaceWithoutAVersion",
                    [](PdfBuilder& b) {
                        b.pdf().getRoot().replaceKey("/Metadata",
                                                     metadataStream(b, xmpNaming("http://www.npes.org/pdfx/ns/id/")));
                    },
                    0},
        RefusalCase{"pdfaPartAsAnElement",
                    [](PdfBuilder& b) {
                        // This is the same claim as the attribute form, written as a child element
                        // and with the namespace declared in single quotes. Both spellings are
                        // valid XML and have to be recognised.
                        b.pdf().getRoot().replaceKey(
                            "/Metadata", metadataStream(b, xmpWith("xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'",
                                                                   "<pdfaid:part>1</pdfaid:part>")));
                    },
                    4},
        RefusalCase{"pdfxVersionInMetadata",
                    [](PdfBuilder& b) {
                        b.pdf().getRoot().replaceKey(
                            "/Metadata",
                            metadataStream(b, xmpWith("xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\" "
                                                      "pdfxid:GTS_PDFXVersion=\"PDF/X-4\"",
                                                      "")));
                    },
                    4},
        // hyperref declares the PDF/A namespace in every packet, and its extension schemas describe the PDF/X
        // keys by name: neither claims anything.
        RefusalCase{"pdfaNamespaceDeclaredOnly",
                    [](PdfBuilder& b) {
                        b.pdf().getRoot().replaceKey(
                            "/Metadata", metadataStream(b, xmpWith("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"",
                                                                   "<dc:format>application/pdf</dc:format>")));
                    },
                    0},
        RefusalCase{"pdfxKeysNamedInAnExtensionSchema",
                    [](PdfBuilder& b) {
                        // The PDF/X URI, GTS_PDFXVersion and pdfaid:part occur here only as text
                        // between tags, not as element or attribute names. A plain substring
                        // search over the packet would refuse this document wrongly.
                        b.pdf().getRoot().replaceKey(
                            "/Metadata",
                            metadataStream(
                                b, xmpWith("xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
                                           "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\"",
                                           "<pdfaSchema:namespaceURI>http://www.npes.org/pdfx/ns/id/"
                                           "</pdfaSchema:namespaceURI><pdfaProperty:name>GTS_PDFXVersion"
                                           "</pdfaProperty:name><pdfaProperty:name>pdfaid:part</pdfaProperty:name>")));
                    },
                    0},
        RefusalCase{"ordinaryMetadata",
                    [](PdfBuilder& b) {
                        // The packet still carries `id:part="2"`, exactly as in the refused PDF/A
                        // row. An attribute called `part` therefore counts only under the right
                        // namespace.
                        b.pdf().getRoot().replaceKey("/Metadata",
                                                     metadataStream(b, xmpNaming("http://purl.org/dc/elements/1.1/")));
                    },
                    0},
        RefusalCase{"schemaWithoutItsSlash",
                    [](PdfBuilder& b) {
                        // Namespace names are compared character by character, so the URI without
                        // its final slash is a different namespace and makes no claim.
                        b.pdf().getRoot().replaceKey("/Metadata",
                                                     metadataStream(b, xmpNaming("http://www.aiim.org/pdfa/ns/id")));
                    },
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

// Overwrites the first occurrence in place. The text must appear uncompressed in the file. A
// failed ASSERT leaves only this helper, not the calling test, though the test is still marked as
// failed.
void replaceOnce(Bytes& bytes, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());  // the cross-reference offsets must stay right
    const std::string text = asString(bytes);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    std::copy(to.begin(), to.end(), bytes.begin() + static_cast<long>(at));
}

// What qpdf repairs the same way every time is accepted once the written output reads back clean: a key given
// twice in a dictionary (pdfTeX and hyperref both write /Author into the Info dictionary), and a cross-reference
// entry that points at offset 0 (the object reads as null, as it does for every reader).
TEST(RefusalsOfDamage, RepairsQpdfMakesAlikeEveryTimeAreAccepted) {
    PdfBuilder duplicated;
    duplicated.addPage("BT /F1 12 Tf 72 700 Td (Hello) Tj ET", PdfBuilder::textResources());
    duplicated.pdf().getTrailer().replaceKey(
        "/Info", duplicated.pdf().makeIndirectObject(QPDFObjectHandle::parse("<< /Author (A) /Title (x) >>")));
    Bytes twice = duplicated.bytes();
    // Both strings are 10 characters long because the space before the parenthesis is given up for
    // the longer key. The dictionary then holds /Author twice, with the values A and x.
    replaceOnce(twice, "/Title (x)", "/Author(x)");

    PdfBuilder dangling;
    dangling.addPage("BT /F1 12 Tf 72 700 Td (Hello) Tj ET", PdfBuilder::textResources());
    // The marker key lets the object be found again after writing, when its number may have
    // changed.
    keep(dangling, QPDFObjectHandle::parse("<< /Marker 1 >>"));
    Bytes zeroOffset = dangling.bytes();
    {
        auto opened = readPdf(zeroOffset);
        std::string entry;
        for (const auto& [key, xref] : opened->pdf.getXRefTable()) {
            if (opened->pdf.getObjectByObjGen(key).isDictionary() &&
                opened->pdf.getObjectByObjGen(key).hasKey("/Marker")) {
                char line[32];
                // Rebuilds the 18 characters of a classic cross-reference entry: a 10-digit
                // offset, a 5-digit generation and the letter n. An offset of 1234 gives
                // "0000001234 00000 n", which can then be searched for in the raw bytes.
                std::snprintf(line, sizeof line, "%010lld 00000 n", static_cast<long long>(xref.getOffset()));
                entry = line;
            }
        }
        // Without a match there would be nothing to damage, and the test would go on to compress
        // an intact file.
        ASSERT_FALSE(entry.empty());
        replaceOnce(zeroOffset, entry, "0000000000 00000 n");
    }

    for (const Bytes* source : {&twice, &zeroOffset}) {
        for (std::int32_t level : {1, 3, 5}) {
            RecordingCallbacks callbacks;
            // Metadata is kept so that the Info dictionary with the doubled key goes through the
            // writer instead of being dropped.
            const Compressed result = compress(*source, level, true, callbacks);
            ASSERT_EQ(result.status, 0) << "level " << level;
            auto reread = readPdf(result.bytes);
            EXPECT_EQ(QPDFPageDocumentHelper(reread->pdf).getAllPages().size(), 1u);
            // Asked after the page tree has been walked, because qpdf resolves objects lazily and
            // records a warning only when it meets the damage.
            EXPECT_FALSE(reread->pdf.anyWarnings());
        }
    }
}

TEST(RefusalsOfEncryption, EmptyAndRealUserPasswordsAreEncrypted) {
    // With an empty user password a reader opens the file without asking, and qpdf can decrypt it
    // too. It must still be reported as encrypted, not processed.
    for (const std::string password : {"", "secret"}) {
        PdfBuilder builder;
        builder.addPage("BT /F1 12 Tf 72 700 Td (Hello) Tj ET", PdfBuilder::textResources());
        RecordingCallbacks callbacks;
        const Compressed result = compress(builder.encryptedBytes(password), 1, false, callbacks);
        EXPECT_EQ(result.status, 2) << "password \"" << password << "\"";
        EXPECT_TRUE(result.null);
    }
}

TEST(RefusalsOfDamage, BrokenInputIsInvalidNeverACrash) {
    PdfBuilder builder;
    builder.addPage("0 0 m 10 10 l S", {});
    const Bytes good = builder.bytes();
    // In order: no bytes at all, a bare header, a file cut in half so that its trailer at the end
    // is gone, and a well-formed document without a page. All four share one status.
    const std::vector<Bytes> inputs{
        {},
        Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '7'},
        Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        PdfBuilder().bytes(),  // no pages
    };
    for (const Bytes& input : inputs) {
        RecordingCallbacks callbacks;
        const Compressed result = compress(input, 3, false, callbacks);
        EXPECT_EQ(result.status, 1) << "input of " << input.size() << " bytes";
        EXPECT_TRUE(result.null);
    }
}

TEST(RefusalsOfDamage, MalformedStructuresAreInvalid) {
    // Copies character by character, so the bytes above 0x7F in the first case arrive unchanged as
    // unsigned values.
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    // None of these bodies has a cross-reference table, so qpdf must try to rebuild one by
    // scanning. The cases fail at different depths: no objects, no /Pages, /Pages of the wrong
    // type, a /Root that points nowhere, and no PDF header.
    const std::pair<const char*, std::string> cases[] = {
        {"header and garbage", "%PDF-1.7\n\x01\x02\x03 not objects at all \xff\xfe"},
        {"catalog without pages", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF"},
        {"pages that are not a dictionary",
         "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj 42 endobj\n"
         "trailer << /Root 1 0 R >>\n%%EOF"},
        {"root that is missing", "%PDF-1.4\ntrailer << /Root 9 0 R >>\n%%EOF"},
        {"not a pdf", "GIF89a this is something else entirely"},
    };
    for (const auto& [name, body] : cases) {
        RecordingCallbacks callbacks;
        const Compressed result = compress(text(body), 2, false, callbacks);
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_TRUE(result.null) << name;
    }
}

TEST(RefusalsOfArguments, MissingOutParametersReturnNothing) {
    // The source is valid, so in the first two calls only the missing out parameter can cause the
    // failure.
    const Bytes source = onePage([](PdfBuilder&) {});
    // The address 1 and the length 5 are markers that are not dereferenced. They tell a parameter
    // left alone from one reset to null or 0.
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(1);
    std::size_t length = 5;
    EXPECT_EQ(mirl_pdf_compress(source.data(), source.size(), 3, 0, nullptr, nullptr, nullptr, nullptr, &length),
              MIRL_PDF_INVALID);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(mirl_pdf_compress(source.data(), source.size(), 3, 0, nullptr, nullptr, nullptr, &out, nullptr),
              MIRL_PDF_INVALID);
    EXPECT_EQ(out, reinterpret_cast<std::uint8_t*>(1));
    // Here both out parameters are present and the source is null despite a length of 10. The
    // markers still hold their values from above, so finding null and 0 afterwards proves that the
    // call reset them.
    EXPECT_EQ(mirl_pdf_compress(nullptr, 10, 3, 0, nullptr, nullptr, nullptr, &out, &length), MIRL_PDF_INVALID);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
    // Freeing null must be harmless, since compress() frees its output after failures too.
    mirl_pdf_free(nullptr);
}

}  // namespace
}  // namespace mirelo::testing
