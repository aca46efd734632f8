// Which images reach the image callback, at what drawn size, and what becomes of the answer.
#include "PdfFixtures.h"
#include "PdfTestCallbacks.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <functional>

namespace mirelo::testing {
namespace {

// The first image XObject of the first page's resources, read back from `bytes`.
struct ReadImage {
    // Empty when /Filter is missing or is an array, since only a single name is read.
    std::string filter;
    long long width = 0;
    long long height = 0;
};

ReadImage firstImage(const Bytes& bytes) {
    // The handles below point into this document, so it has to stay alive until the plain values
    // have been copied into the result.
    auto opened = readPdf(bytes);
    auto pages = QPDFPageDocumentHelper(opened->pdf).getAllPages();
    // getAttribute also finds resources inherited from a parent page node. Nothing is modified
    // here, so no private copy is asked for.
    QPDFObjectHandle image = pages.at(0).getAttribute("/Resources", false).getKey("/XObject").getKey("/Im0");
    QPDFObjectHandle dictionary = image.getDict();
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    return {filter.isName() ? filter.getName() : "", dictionary.getKey("/Width").getIntValue(),
            dictionary.getKey("/Height").getIntValue()};
}

std::string deflated(const std::string& raw) {
    Pl_Buffer sink("test sink");
    Pl_Flate flate("test flate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    // Deflate holds data back until finish, and Pl_Buffer hands out its buffer only once it has
    // been finished too.
    flate.finish();
    auto buffer = sink.getBufferSharedPointer();
    // The length is passed explicitly because compressed data can contain zero bytes.
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

Bytes singleImagePage(int width, int height, const std::string& content,
                      const std::function<void(PdfBuilder&, QPDFObjectHandle image, QPDFObjectHandle page)>& decorate =
                          {}) {
    PdfBuilder builder;
    QPDFObjectHandle image = builder.addImage(width, height, 3);
    QPDFObjectHandle page = builder.addPage(content, PdfBuilder::xobjectResources({{"/Im0", image}}));
    // The hook runs when image and page are both in place but before serialisation, so a case can
    // change either one or add objects around them. An empty function leaves the plain page.
    if (decorate) decorate(builder, image, page);
    return builder.bytes();
}

TEST(ImagePass, OneInchDrawOfAThousandPixelsIsReplacedBySmallerJpeg) {
    // 72 points are one inch, so this draw shows the image at 1000 pixels per inch.
    const Bytes source = singleImagePage(1000, 1000, "q 72 0 0 72 100 100 cm /Im0 Do Q");
    RecordingCallbacks callbacks;
    const Compressed result = compress(source, 1, false, callbacks);
    ASSERT_EQ(result.status, 0);
    // Stops the test before front() would be called on an empty list.
    ASSERT_EQ(callbacks.calls.size(), 1u);
    const ImageCall& call = callbacks.calls.front();
    EXPECT_EQ(call.width, 1000);
    EXPECT_EQ(call.height, 1000);
    EXPECT_EQ(call.components, 3);
    // One byte per sample: 1000 x 1000 x 3.
    EXPECT_EQ(call.pixelBytes, 3'000'000u);
    EXPECT_FALSE(call.hasProfile);
    EXPECT_DOUBLE_EQ(call.drawnWidth, 72);
    EXPECT_DOUBLE_EQ(call.drawnHeight, 72);

    const ReadImage image = firstImage(result.bytes);
    EXPECT_EQ(image.filter, "/DCTDecode");
    // The dictionary must describe the new JPEG, so /Width and /Height follow the replacement and
    // not the 1000 pixels of the source.
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 100);
}

TEST(ImagePass, ReplacementNotSmallerThanTheStoredStreamIsDropped) {
    const Bytes source = singleImagePage(40, 40, "q 72 0 0 72 0 0 cm /Im0 Do Q");
    RecordingCallbacks callbacks;
    // The raw image has only 40 x 40 x 3 = 4,800 bytes, so a replacement of this length cannot
    // beat the stored stream.
    callbacks.encodedLength = 200'000;
    // The offered image also has another size, so a width of 40 afterwards shows that the
    // dictionary was left alone along with the data.
    callbacks.scale = 0.5;
    const Compressed result = compress(source, 1, false, callbacks);
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(callbacks.calls.size(), 1u);
    const ReadImage image = firstImage(result.bytes);
    EXPECT_EQ(image.filter, "/FlateDecode");
    EXPECT_EQ(image.width, 40);
}

TEST(ImagePass, ZeroAnswerLeavesTheImage) {
    RecordingCallbacks callbacks;
    // Zero means the callback has nothing to offer. The run still succeeds and the stream keeps
    // its Flate filter.
    callbacks.answer = 0;
    const Compressed result = compress(singleImagePage(40, 40, "q 72 0 0 72 0 0 cm /Im0 Do Q"), 2, false, callbacks);
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(firstImage(result.bytes).filter, "/FlateDecode");
}

struct DrawnSizeCase {
    const char* name;
    std::string content;
    std::function<void(PdfBuilder&, QPDFObjectHandle, QPDFObjectHandle)> decorate;
    // Width and height are in points, each the maximum over all draws taken by itself, so the pair
    // need not match one real draw.
    double width;
    double height;
};

class DrawnSize : public ::testing::TestWithParam<DrawnSizeCase> {};

TEST_P(DrawnSize, IsTheLargestPerSide) {
    const DrawnSizeCase& c = GetParam();
    RecordingCallbacks callbacks;
    const Compressed result = compress(singleImagePage(20, 20, c.content, c.decorate), 3, false, callbacks);
    ASSERT_EQ(result.status, 0);
    // An image drawn twice is still offered once, after its draws have been gathered into one
    // size.
    ASSERT_EQ(callbacks.calls.size(), 1u);
    EXPECT_NEAR(callbacks.calls.front().drawnWidth, c.width, 1e-9);
    EXPECT_NEAR(callbacks.calls.front().drawnHeight, c.height, 1e-9);
}

// In the first case the draws are 144x144 and 288x72, giving 288x144, a size neither draw has.
// Nested matrices multiply: 2 x 10 = 20 wide and 3 x 10 = 30 high. For a rotation the sides are
// the lengths of the matrix's two vectors, (0, 50) and (-50, 0), so both are 50 although the
// diagonal entries are zero.
INSTANTIATE_TEST_SUITE_P(
    Placements, DrawnSize,
    ::testing::Values(
        DrawnSizeCase{"twoDrawsPerSideMaxima", "q 144 0 0 144 0 0 cm /Im0 Do Q q 288 0 0 72 0 0 cm /Im0 Do Q", {}, 288,
                      144},
        DrawnSizeCase{"nestedCmAndRestore", "q 2 0 0 3 0 0 cm q 10 0 0 10 5 5 cm /Im0 Do Q Q q 1 0 0 1 0 0 cm Q", {},
                      20, 30},
        DrawnSizeCase{"rotationKeepsLengths", "q 0 50 -50 0 0 0 cm /Im0 Do Q", {}, 50, 50},
        DrawnSizeCase{"userUnitScales", "q 10 0 0 20 0 0 cm /Im0 Do Q",
                      [](PdfBuilder&, QPDFObjectHandle, QPDFObjectHandle page) {
                          // User space is 2.5 times larger on this page: 10 x 2.5 = 25 and 20 x
                          // 2.5 = 50.
                          page.replaceKey("/UserUnit", QPDFObjectHandle::newReal(2.5, 2));
                      },
                      25, 50},
        DrawnSizeCase{"throughAFormWithMatrix", "q 10 0 0 10 0 0 cm /Fx Do Q",
                      [](PdfBuilder& b, QPDFObjectHandle image, QPDFObjectHandle page) {
                          QPDFObjectHandle form = b.addForm("q 3 0 0 4 0 0 cm /Im0 Do Q",
                                                            PdfBuilder::xobjectResources({{"/Im0", image}}));
                          // The form's own matrix applies between the page's and the one in its
                          // content: 10 x 2 x 3 = 60 wide and 10 x 2 x 4 = 80 high. The offset of
                          // 7 moves the image without changing its size.
                          form.getDict().replaceKey("/Matrix", QPDFObjectHandle::parse("[2 0 0 2 7 7]"));
                          page.getKey("/Resources").getKey("/XObject").replaceKey("/Fx", form);
                      },
                      60, 80},
        DrawnSizeCase{"formInheritsResourcesInForce", "q 10 0 0 10 0 0 cm /Fx Do Q",
                      [](PdfBuilder& b, QPDFObjectHandle, QPDFObjectHandle page) {
                          // This form has no /Resources of its own, so /Im0 has to be looked up in
                          // those of the page drawing it. Its unit square is scaled by the page's
                          // 10.
                          page.getKey("/Resources").getKey("/XObject").replaceKey(
                              "/Fx", b.addForm("/Im0 Do", QPDFObjectHandle::newNull()));
                      },
                      10, 10}),
    [](const auto& info) { return std::string(info.param.name); });

struct UntouchedCase {
    const char* name;
    std::string content;
    std::function<void(PdfBuilder&, QPDFObjectHandle, QPDFObjectHandle)> decorate;
};

class Untouched : public ::testing::TestWithParam<UntouchedCase> {};

TEST_P(Untouched, NeverReachesTheCallback) {
    const UntouchedCase& c = GetParam();
    RecordingCallbacks callbacks;
    const Compressed result = compress(singleImagePage(20, 20, c.content, c.decorate), 1, false, callbacks);
    // An image that is not eligible is no error: the run succeeds and merely skips it.
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(callbacks.calls.empty());
}

// The value is parsed as PDF syntax, so names, numbers and arrays all work. The handle is passed
// by value but refers to the shared object, so the document changes; the stream data does not.
void setKey(QPDFObjectHandle image, const char* key, const std::string& value) {
    image.getDict().replaceKey(key, QPDFObjectHandle::parse(value));
}

// Apart from the image that is never drawn, every case draws it at one inch, as the eligible
// images in this file are. The decoration is then the only thing that can keep it from the
// callback.
INSTANTIATE_TEST_SUITE_P(
    Eligibility, Untouched,
    ::testing::Values(
        UntouchedCase{"neverDrawn", "0 0 m 1 1 l S", {}},
        UntouchedCase{"alsoInATilingPattern", "q 72 0 0 72 0 0 cm /Im0 Do Q",
                      [](PdfBuilder& b, QPDFObjectHandle image, QPDFObjectHandle page) {
                          // The page and the pattern share one image stream, so replacing it for
                          // the page would also change what the pattern paints. The page draw
                          // alone would have made it eligible.
                          QPDFObjectHandle pattern = QPDFObjectHandle::newStream(&b.pdf(), "/Im0 Do");
                          pattern.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Pattern"));
                          pattern.getDict().replaceKey("/PatternType", QPDFObjectHandle::newInteger(1));
                          pattern.getDict().replaceKey("/Resources", PdfBuilder::xobjectResources({{"/Im0", image}}));
                          QPDFObjectHandle patterns = QPDFObjectHandle::newDictionary();
                          patterns.replaceKey("/P0", pattern);
                          page.getKey("/Resources").replaceKey("/Pattern", patterns);
                      }},
        UntouchedCase{"alsoInAnAnnotationAppearance", "q 72 0 0 72 0 0 cm /Im0 Do Q",
                      [](PdfBuilder& b, QPDFObjectHandle image, QPDFObjectHandle page) {
                          QPDFObjectHandle appearance =
                              b.addForm("/Im0 Do", PdfBuilder::xobjectResources({{"/Im0", image}}));
                          // /N holds a dictionary of states here and not a stream, so the image is
                          // found only by looking one level further down.
                          QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
                          states.replaceKey("/On", appearance);
                          QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
                          ap.replaceKey("/N", states);
                          QPDFObjectHandle annotation = b.pdf().makeIndirectObject(
                              QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] >>"));
                          annotation.replaceKey("/AP", ap);
                          page.replaceKey("/Annots", QPDFObjectHandle::newArray({annotation}));
                      }},
        UntouchedCase{"softMask", "q 72 0 0 72 0 0 cm /Im0 Do Q",
                      [](PdfBuilder& b, QPDFObjectHandle image, QPDFObjectHandle) {
                          // This adds a second image, the grey mask itself. The expectation of no
                          // calls covers that one as well as the image carrying it.
                          image.getDict().replaceKey("/SMask", b.addImage(2, 2, 1));
                      }},
        UntouchedCase{"decodeArray", "q 72 0 0 72 0 0 cm /Im0 Do Q",
                      [](PdfBuilder&, QPDFObjectHandle image, QPDFObjectHandle) {
                          // Reverses the range of all three components, so the stored samples are
                          // not the colours shown.
                          setKey(image, "/Decode", "[1 0 1 0 1 0]");
                      }},
        UntouchedCase{"calibratedSpace", "q 72 0 0 72 0 0 cm /Im0 Do Q",
                      [](PdfBuilder&, QPDFObjectHandle image, QPDFObjectHandle) {
                          setKey(image, "/ColorSpace", "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
                      }},
        UntouchedCase{"sixteenBit", "q 72 0 0 72 0 0 cm /Im0 Do Q",
                      [](PdfBuilder&, QPDFObjectHandle image, QPDFObjectHandle) {
                          setKey(image, "/BitsPerComponent", "16");
                          // Halving the width balances the doubled depth: 10 x 20 x 3 x 2 bytes
                          // equals 20 x 20 x 3. The data length still fits, which leaves the depth
                          // as the only reason to skip the image.
                          setKey(image, "/Width", "10");
                      }},
        UntouchedCase{"unknownFilter", "q 72 0 0 72 0 0 cm /Im0 Do Q",
                      [](PdfBuilder&, QPDFObjectHandle image, QPDFObjectHandle) {
                          // The first filter is one that is handled; a single other filter in the
                          // chain is enough to leave the image alone.
                          setKey(image, "/Filter", "[/FlateDecode /JBIG2Decode]");
                      }},
        UntouchedCase{"jpegFrameDisagreesWithDictionary", "q 72 0 0 72 0 0 cm /Im0 Do Q",
                      [](PdfBuilder&, QPDFObjectHandle image, QPDFObjectHandle) {
                          // A frame header claiming 60000 x 60000 pixels behind a 20 x 20 dictionary.
                          const std::string jpeg{"\xFF\xD8\xFF\xC0\x00\x11\x08\xEA\x60\xEA\x60\x03"
                                                 "\x01\x11\x00\x02\x11\x01\x03\x11\x01\xFF\xD9",
                                                 23};
                          // The explicit length of 23 above keeps the zero bytes inside the
                          // header. The mismatch only excludes the image: the run still reports 0.
                          image.replaceStreamData(jpeg, QPDFObjectHandle::newName("/DCTDecode"),
                                                  QPDFObjectHandle::newNull());
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImagePass, ImageDrawnOnlyThroughAPageFormStaysEligible) {
    const Bytes source = singleImagePage(20, 20, "/Fx Do", [](PdfBuilder& b, QPDFObjectHandle image, QPDFObjectHandle page) {
        // The form is reached from page content, so the size of the draw inside it can be
        // measured. That sets it apart from the pattern and annotation cases above, where a second
        // use rules the image out.
        page.getKey("/Resources").getKey("/XObject").replaceKey(
            "/Fx", b.addForm("q 72 0 0 72 0 0 cm /Im0 Do Q", PdfBuilder::xobjectResources({{"/Im0", image}})));
    });
    RecordingCallbacks callbacks;
    EXPECT_EQ(compress(source, 1, false, callbacks).status, 0);
    EXPECT_EQ(callbacks.calls.size(), 1u);
}

TEST(ImagePass, ProfileOfAnICCBasedImageIsHandedOver) {
    const Bytes source = singleImagePage(20, 20, "q 72 0 0 72 0 0 cm /Im0 Do Q",
                                         [](PdfBuilder& b, QPDFObjectHandle image, QPDFObjectHandle) {
                                             // The bytes are no real profile. The test asks only
                                             // whether one is handed over, so the content does not
                                             // matter.
                                             QPDFObjectHandle profile =
                                                 QPDFObjectHandle::newStream(&b.pdf(), std::string(300, 'p'));
                                             // /N has to match the three components of the image.
                                             profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
                                             image.getDict().replaceKey(
                                                 "/ColorSpace", QPDFObjectHandle::newArray(
                                                                    {QPDFObjectHandle::newName("/ICCBased"), profile}));
                                         });
    RecordingCallbacks callbacks;
    EXPECT_EQ(compress(source, 1, false, callbacks).status, 0);
    ASSERT_EQ(callbacks.calls.size(), 1u);
    EXPECT_TRUE(callbacks.calls.front().hasProfile);
}

// At this level images are left out of the pass altogether, even one that would be offered at
// lower levels.
TEST(ImagePass, LevelFiveDecodesNoImage) {
    RecordingCallbacks callbacks;
    const Compressed result = compress(singleImagePage(50, 50, "q 72 0 0 72 0 0 cm /Im0 Do Q"), 5, false, callbacks);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(callbacks.calls.empty());
}

// Builds a page drawing `depth` forms nested inside each other.
Bytes nestedForms(int depth) {
    PdfBuilder builder;
    QPDFObjectHandle inner = builder.addForm("0 0 m 1 1 l S", QPDFObjectHandle::newNull());
    // The innermost form already counts as one, so the loop adds depth - 1 wrappers. For a depth
    // of 32 that is 31 wrappers around it.
    for (int level = 1; level < depth; ++level)
        inner = builder.addForm("/Fx Do", PdfBuilder::xobjectResources({{"/Fx", inner}}));
    builder.addPage("/Fx Do", PdfBuilder::xobjectResources({{"/Fx", inner}}));
    return builder.bytes();
}

struct StatusCase {
    const char* name;
    // A function and not ready bytes, so each document is built when its test runs and not while
    // the tests are being registered.
    std::function<Bytes()> source;
    // In the cases below 0 is success, 1 is content that is malformed or contradicts itself, and 4
    // is nesting or work beyond the limits.
    std::int32_t status;
};

class ContentStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ContentStatus, IsReported) {
    RecordingCallbacks callbacks;
    const Compressed result = compress(GetParam().source(), 2, false, callbacks);
    EXPECT_EQ(result.status, GetParam().status);
    // Output and failure exclude each other: the result is null exactly when the status is not
    // zero.
    EXPECT_EQ(result.null, GetParam().status != 0);
}

// The first two cases pin the nesting limit from both sides: 32 forms are accepted and 33 are not.
INSTANTIATE_TEST_SUITE_P(
    Content, ContentStatus,
    ::testing::Values(
        StatusCase{"thirtyTwoNestedForms", [] { return nestedForms(32); }, 0},
        StatusCase{"thirtyThreeNestedForms", [] { return nestedForms(33); }, 4},
        StatusCase{"formDrawingItself",
                   [] {
                       PdfBuilder builder;
                       QPDFObjectHandle form = builder.addForm("/Fx Do", QPDFObjectHandle::newNull());
                       // The form must exist before its resources can point back to it, so they
                       // are added afterwards. The endless recursion is reported with the same
                       // status as nesting that is too deep.
                       form.getDict().replaceKey("/Resources", PdfBuilder::xobjectResources({{"/Fx", form}}));
                       builder.addPage("/Fx Do", PdfBuilder::xobjectResources({{"/Fx", form}}));
                       return builder.bytes();
                   },
                   4},
        StatusCase{"doublingFormsBeyondTheWorkBudget",
                   [] {
                       // Each level draws the next twice under matrices that never coincide: 2^31 draws if
                       // nothing bounded the work.
                       PdfBuilder builder;
                       QPDFObjectHandle inner = builder.addForm("0 0 m 1 1 l S", QPDFObjectHandle::newNull());
                       // Thirty wrappers and the innermost form make 31 levels, one below the
                       // nesting limit, so depth cannot be what refuses this file. Only a bound on
                       // total work can.
                       for (int level = 1; level < 31; ++level)
                           inner = builder.addForm("q 0.8 0.3 0.1 0.9 0 0 cm /Fx Do Q q 0.9 0.1 0.2 0.8 0 0 cm /Fx Do Q", PdfBuilder::xobjectResources({{"/Fx", inner}}));
                       builder.addPage("/Fx Do", PdfBuilder::xobjectResources({{"/Fx", inner}}));
                       return builder.bytes();
                   },
                   4},
        StatusCase{"repeatedEqualDrawsStayCheap",
                   [] {
                       PdfBuilder builder;
                       QPDFObjectHandle inner = builder.addForm("0 0 m 1 1 l S", QPDFObjectHandle::newNull());
                       // Three draws per level would reach the innermost form 3^30 times if each
                       // were followed. The matrix is the same each time, so repeats add nothing
                       // to the result and the run has to finish with 0. The line drawn before the
                       // third one keeps the repeats from all being adjacent.
                       for (int level = 1; level < 31; ++level)
                           inner = builder.addForm("/Fx Do /Fx Do 5 5 m 6 6 l S /Fx Do",
                                                   PdfBuilder::xobjectResources({{"/Fx", inner}}));
                       builder.addPage("/Fx Do", PdfBuilder::xobjectResources({{"/Fx", inner}}));
                       return builder.bytes();
                   },
                   0},
        StatusCase{"restoreWithoutSave", [] { return singleImagePage(4, 4, "q Q Q"); }, 1},
        StatusCase{"matrixOfNames", [] { return singleImagePage(4, 4, "/a /b /c /d /e /f cm"); }, 1},
        StatusCase{"unknownXObject", [] { return singleImagePage(4, 4, "/Nothing Do"); }, 1},
        StatusCase{"zeroUserUnit",
                   [] {
                       // The page content is empty, so the unit itself must be rejected even
                       // though nothing is drawn with it.
                       return singleImagePage(4, 4, "", [](PdfBuilder&, QPDFObjectHandle, QPDFObjectHandle page) {
                           page.replaceKey("/UserUnit", QPDFObjectHandle::newInteger(0));
                       });
                   },
                   1},
        StatusCase{"negativeUserUnit",
                   [] {
                       return singleImagePage(4, 4, "", [](PdfBuilder&, QPDFObjectHandle, QPDFObjectHandle page) {
                           page.replaceKey("/UserUnit", QPDFObjectHandle::newInteger(-2));
                       });
                   },
                   1},
        StatusCase{"imageDataBeyondItsDimensions",
                   [] {
                       return singleImagePage(4, 4, "q 72 0 0 72 0 0 cm /Im0 Do Q",
                                              [](PdfBuilder&, QPDFObjectHandle image, QPDFObjectHandle) {
                                                  // A megabyte of zeros behind a 20 x 20 grey image.
                                                  image.replaceStreamData(deflated(std::string(1 << 20, '\0')),
                                                                          QPDFObjectHandle::newName("/FlateDecode"),
                                                                          QPDFObjectHandle::newNull());
                                                  // The dictionary now promises 20 x 20 = 400 bytes,
                                                  // while the stream inflates to 1,048,576. Such
                                                  // surplus is reported as damage, unlike the JPEG
                                                  // whose header disagrees, which is merely skipped.
                                                  setKey(image, "/Width", "20");
                                                  setKey(image, "/Height", "20");
                                                  setKey(image, "/ColorSpace", "/DeviceGray");
                                              });
                   },
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// An unfiltered 256 x 256 grey image whose stored data is its pixels followed by `tail`.
Bytes unfilteredGreyImage(const std::string& tail) {
    PdfBuilder builder;
    // The 4 x 4 image is only a shell: its data, filter and size are all replaced below.
    QPDFObjectHandle image = builder.addImage(4, 4, 1);
    std::string data(256 * 256, '\0');
    // The cast keeps the low 8 bits. At i = 32, for example, 992 ^ 1 = 993 is stored as 225.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31) ^ (i >> 5));
    // A null filter marks the data as stored raw, so the tail counts towards /Length and stays
    // visible as surplus bytes.
    image.replaceStreamData(data + tail, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    setKey(image, "/Width", "256");
    setKey(image, "/Height", "256");
    setKey(image, "/ColorSpace", "/DeviceGray");
    builder.addPage("q 72 0 0 72 0 0 cm /Im0 Do Q", PdfBuilder::xobjectResources({{"/Im0", image}}));
    return builder.bytes(false);
}

// Some writers count the end of line before "endstream" in the /Length of an unfiltered image: 65,537 bytes for
// 65,536 pixels. That one marker is no damage; anything else past the pixels still is.
TEST(ImagePass, UnfilteredImageWithItsEndOfLineCountedIsReencoded) {
    for (const std::string tail : {"\n", "\r\n", "\r"}) {
        const Bytes source = unfilteredGreyImage(tail);
        // Makes sure the extra bytes survived writing, for example /Length 65538 with a two-byte
        // tail. Otherwise the test would run on an ordinary image and prove nothing.
        ASSERT_NE(asString(source).find("/Length " + std::to_string(65536 + tail.size())), std::string::npos);
        for (std::int32_t level : {1, 4}) {
            RecordingCallbacks callbacks;
            const Compressed result = compress(source, level, false, callbacks);
            ASSERT_EQ(result.status, 0) << "level " << level << ", tail of " << tail.size();
            ASSERT_EQ(callbacks.calls.size(), 1u);
            // The marker is removed before the callback sees the data: 256 x 256 x 1 bytes arrive
            // whichever tail was stored.
            EXPECT_EQ(callbacks.calls[0].pixelBytes, 65536u);
        }
    }
    RecordingCallbacks callbacks;
    // One stray byte that is no line end is damage, and so are two line feeds, although "\r\n"
    // passes at the same length. What counts is a single marker and not the number of bytes.
    EXPECT_EQ(compress(unfilteredGreyImage("x"), 3, false, callbacks).status, 1);
    EXPECT_EQ(compress(unfilteredGreyImage("\n\n"), 3, false, callbacks).status, 1);
}

TEST(ImagePass, CallbackFailuresEndTheRun) {
    const Bytes source = singleImagePage(20, 20, "q 72 0 0 72 0 0 cm /Im0 Do Q");
    // An answer of -5 ends the run with status 5, the same as a cancelled run, and -6 with 6. The
    // -1 has no status of its own and is reported as 6 too.
    for (auto [answer, status] : {std::pair{-5, 5}, std::pair{-6, 6}, std::pair{-1, 6}}) {
        RecordingCallbacks callbacks;
        callbacks.answer = answer;
        const Compressed result = compress(source, 1, false, callbacks);
        EXPECT_EQ(result.status, status) << "answer " << answer;
        EXPECT_TRUE(result.null);
    }
}

TEST(ImagePass, CancellationMidDocumentEndsWithoutOutput) {
    PdfBuilder builder;
    // Each page gets its own image, so decoding and callbacks are spread over the whole run and do
    // not happen once at the start.
    for (int page = 0; page < 20; ++page) {
        QPDFObjectHandle image = builder.addImage(16, 16, 3);
        builder.addPage("q 72 0 0 72 0 0 cm /Im0 Do Q 0 0 m 5 5 l S 1 1 m 6 6 l S",
                        PdfBuilder::xobjectResources({{"/Im0", image}}));
    }
    const Bytes source = builder.bytes();

    // An uncancelled run counts the polls first, and the stops below are placed by that count.
    // This relies on the same input being polled the same way each time.
    RecordingCallbacks measure;
    ASSERT_EQ(compress(source, 1, false, measure).status, 0);
    // More than two polls per page. It also keeps the four stopping points apart and in rising
    // order, since half of the count is then at least 20.
    ASSERT_GT(measure.polls, 40);
    // Stop at several points: while parsing content, between images, and while writing.
    for (long stopAfter : {0L, 5L, measure.polls / 2, measure.polls - 2}) {
        RecordingCallbacks callbacks;
        // Zero cancels at the very first poll, while polls - 2 lets nearly everything finish. Even
        // then no partial document may come back.
        callbacks.cancelAfterPolls = stopAfter;
        const Compressed result = compress(source, 1, false, callbacks);
        EXPECT_EQ(result.status, 5) << "after " << stopAfter << " of " << measure.polls << " polls";
        EXPECT_TRUE(result.null);
    }
}

}  // namespace
}  // namespace mirelo::testing
