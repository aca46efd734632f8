// Telling SVG data apart and parsing it under the safe options.
#include "mirelo/codecs/SVGCodec.h"

#include "SVGFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <string>

namespace mirelo {
namespace {

using svgtest::bytes;

TEST(SVGDetection, RecognisesMarkupBehindBlanksAndByteOrderMarks) {
    struct Case {
        std::string data;
        bool svg;
    };
    const Case cases[] = {
        {"<svg/>", true},
        {" \r\n\t<svg xmlns='http://www.w3.org/2000/svg'/>", true},
        {"\xEF\xBB\xBF<svg/>", true},
        {"\xFF\xFEnot xml at all", true},
        {"\xFE\xFF", true},
        {"svg xmlns='http://www.w3.org/2000/svg'/>", false},
        {"", false},
        {"   ", false},
        {"\x89PNG\r\n\x1a\n", false},
        {std::string(600, ' ') + "<svg/>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SVGCodec::isSVG(bytes(c.data)), c.svg) << c.data;
}

TEST(SVGDocument, RootMustBeAnSVGElementInTheSVGNamespaceOrNone) {
    struct Case {
        std::string data;
        bool accepted;
    };
    const Case cases[] = {
        {"<svg xmlns='http://www.w3.org/2000/svg'/>", true},
        {"<svg/>", true},
        {"<svg xmlns=''/>", true},
        {"<s:svg xmlns:s='http://www.w3.org/2000/svg'/>", true},
        {"<svg xmlns='http://example.com/not-svg'/>", false},
        {"<html/>", false},
    };
    for (const auto& c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(SVGCodec::document(bytes(c.data))) << c.data;
        } else {
            EXPECT_TRUE(svgtest::throwsKind([&] { SVGCodec::document(bytes(c.data)); }, CodecError::Kind::invalidInput))
                << c.data;
        }
    }
}

TEST(SVGDocument, MalformedXMLIsReportedByTheParser) {
    for (const std::string& data :
         {std::string("<svg><g></svg>"), std::string("\xFF\xFEnot xml"), std::string("<svg>&undefined;</svg>")}) {
        EXPECT_THROW(SVGCodec::document(bytes(data)), XMLError) << data;
    }
}

TEST(SVGDocument, DeepNestingIsRefusedByTheParsersDefaultLimit) {
    std::string data = "<svg xmlns='http://www.w3.org/2000/svg'>";
    for (int i = 0; i < 5000; ++i) data += "<g>";
    for (int i = 0; i < 5000; ++i) data += "</g>";
    data += "</svg>";
    EXPECT_THROW(SVGCodec::document(bytes(data)), XMLError);
}

TEST(SVGDocument, EntitiesAreNeitherExpandedNorLoaded) {
    const mirelo::testing::TempDir dir;
    const auto secret = dir.write("secret.txt", "TOP-SECRET-CONTENT");
    const std::string data =
        "<!DOCTYPE svg [<!ENTITY leak SYSTEM 'file://" + secret.string() +
        "'><!ENTITY word 'hello'>]><svg xmlns='http://www.w3.org/2000/svg'><text>&leak;&word;</text></svg>";
    const auto doc = SVGCodec::document(bytes(data));
    const std::string written = svgtest::text(doc.serialized());
    EXPECT_EQ(written.find("TOP-SECRET"), std::string::npos);
    EXPECT_NE(written.find("&leak;"), std::string::npos);
    EXPECT_NE(written.find("&word;"), std::string::npos);
}

TEST(SVGDocument, BillionLaughsStaysBounded) {
    std::string data = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY lol 'lol'>";
    for (int level = 1; level <= 9; ++level) {
        const std::string previous = level == 1 ? "lol" : "lol" + std::to_string(level - 1);
        std::string value;
        for (int i = 0; i < 10; ++i) value += "&" + previous + ";";
        data += "<!ENTITY lol" + std::to_string(level) + " '" + value + "'>";
    }
    data += "]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&lol9;</text></svg>";
    // Either the parser refuses the amplification or it keeps the reference unexpanded; the renderer never
    // sees the declarations, so rasterising fails cleanly.
    try {
        const auto doc = SVGCodec::document(bytes(data));
        EXPECT_LT(doc.serialized().size(), 10000u);
    } catch (const XMLError&) {
    }
    EXPECT_ANY_THROW(SVGCodec::rasterize(bytes(data), ResizeSpec{}, ResizeFit::contain, false, std::nullopt));
}

TEST(SVGDocument, SerialisingKeepsTheTextAsWritten) {
    const std::string data =
        "<svg xmlns='http://www.w3.org/2000/svg'>\n  <!-- note --><g><![CDATA[ a < b ]]></g>\n</svg>";
    const std::string written = svgtest::text(SVGCodec::document(bytes(data)).serialized());
    EXPECT_EQ(written.find("<?xml"), std::string::npos);
    EXPECT_NE(written.find("<!-- note -->"), std::string::npos);
    EXPECT_NE(written.find("<![CDATA[ a < b ]]>"), std::string::npos);
    EXPECT_NE(written.find("\n  <!--"), std::string::npos);
    const std::string declared = "<?xml version='1.0' encoding='UTF-8'?>" + data;
    EXPECT_EQ(svgtest::text(SVGCodec::document(bytes(declared)).serialized()).rfind("<?xml", 0), 0u);
}

}  // namespace
}  // namespace mirelo
