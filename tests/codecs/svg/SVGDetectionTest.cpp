// Telling SVG data apart and parsing it under the safe options.
#include "mirelo/codecs/SVGCodec.h"

#include "SVGFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <libxml/tree.h>

#include <string>

namespace mirelo {
namespace {

using svgtest::bytes;

// Follows SVG data from first recognition to a parsed document and back to text. isSVG judges raw
// bytes, SVGCodec::document parses them and checks the root, and serialized() writes the tree out
// again. Markup the parser rejects must surface as XMLError, while a wrong root or an external
// entity must surface as CodecError. The tests for external and runaway entities repeat the check
// through rasterize, and the latter through decode too, so that each entry point is shown to
// refuse them.
TEST(SVGDetection, RecognisesMarkupBehindBlanksAndByteOrderMarks) {
    struct Case {
        std::string data;
        bool svg;
    };
    // A UTF-16 byte order mark is enough by itself, even with no markup after it, so a true answer
    // means the data is worth parsing and not that it is well formed. The last case puts 600
    // blanks before the tag to show that only a limited stretch at the start is searched.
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
    // The local name and the namespace decide, not the prefix, so s:svg is as good as svg. A
    // missing namespace is tolerated, but a different one is not, even on an element called svg.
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
    // Three separate failures: tags that do not match, a UTF-16 mark before bytes that are not
    // UTF-16 markup, and an entity nobody declared. The second passes isSVG in the detection test,
    // so it is the parser that has to catch it.
    for (const std::string& data :
         {std::string("<svg><g></svg>"), std::string("\xFF\xFEnot xml"), std::string("<svg>&undefined;</svg>")}) {
        EXPECT_THROW(SVGCodec::document(bytes(data)), XMLError) << data;
    }
}

TEST(SVGDocument, DeepNestingIsRefusedByTheParsersDefaultLimit) {
    std::string data = "<svg xmlns='http://www.w3.org/2000/svg'>";
    // The elements are all closed again below, so the document is well formed and its depth is the
    // only ground for refusal.
    for (int i = 0; i < 5000; ++i) data += "<g>";
    for (int i = 0; i < 5000; ++i) data += "</g>";
    data += "</svg>";
    EXPECT_THROW(SVGCodec::document(bytes(data)), XMLError);
}

TEST(SVGDocument, InternalEntitiesAreExpanded) {
    // The export header of a common vector editor: an external DTD that is never read, and entities that
    // name even the namespaces.
    const std::string data =
        "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' ["
        "<!ENTITY ns_svg 'http://www.w3.org/2000/svg'><!ENTITY word 'hello'><!ENTITY % inner '<!ENTITY two \"&#38;word;&#38;word;\">'>"
        "%inner;]><svg xmlns='&ns_svg;' id='&word;'><text>&two;</text></svg>";
    // The entity two is declared by way of the parameter entity inner. Reading the value of inner
    // turns each &#38; into an ampersand, so %inner; declares two as &word;&word;, which expands
    // to hellohello.
    const auto doc = SVGCodec::document(bytes(data));
    const std::string written = svgtest::text(doc.serialized());
    EXPECT_NE(written.find("<text>hellohello</text>"), std::string::npos) << written;
    // Attribute values must be expanded as well as element text, and neither may be written back
    // as a reference.
    EXPECT_NE(written.find("id=\"hello\""), std::string::npos) << written;
}

TEST(SVGDocument, ExternalEntitiesAreRefusedUnread) {
    const mirelo::testing::TempDir dir;
    // The files really exist, so a refusal cannot be explained by a path that leads nowhere.
    const auto secret = dir.write("secret.txt", "TOP-SECRET-CONTENT");
    const auto declarations = dir.write("secret.dtd", "<!ENTITY leak 'TOP-SECRET-CONTENT'>");
    const std::string body = "<svg xmlns='http://www.w3.org/2000/svg'><text>&leak;</text></svg>";
    // The four ways to name something outside: a SYSTEM entity, a PUBLIC entity with an address, a
    // parameter entity that pulls in more declarations, and an unparsed entity with NDATA.
    const std::string cases[] = {
        "<!DOCTYPE svg [<!ENTITY leak SYSTEM 'file://" + secret.string() + "'>]>" + body,
        "<!DOCTYPE svg [<!ENTITY leak PUBLIC '-//X//Y' 'http://127.0.0.1:9/x'>]>" + body,
        "<!DOCTYPE svg [<!ENTITY % outside SYSTEM 'file://" + declarations.string() + "'>%outside;]>" + body,
        "<!DOCTYPE svg [<!ENTITY picture SYSTEM 'file://" + secret.string() + "' NDATA png>]>" + body,
    };
    for (const std::string& data : cases) {
        EXPECT_EQ(svgtest::encodingFailure([&] { SVGCodec::document(bytes(data)); }),
                  "SVG external image or resource is unavailable")
            << data;
        // Rasterising has to stop with the same text, not with a rendering error further on.
        EXPECT_EQ(svgtest::encodingFailure([&] {
                      SVGCodec::rasterize(bytes(data), ResizeSpec{}, ResizeFit::contain, false, std::nullopt);
                  }),
                  "SVG external image or resource is unavailable");
    }
}

// Linux reports this figure in KiB. It is the highest value since the process started and never
// goes down, so only the difference between two readings says something about the code in between.
long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(SVGDocument, BillionLaughsIsRefusedWithinBoundedMemory) {
    std::string declarations = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY lol 'lol'>";
    for (int level = 1; level <= 9; ++level) {
        // Level 1 refers to the plain lol entity, as there is no lol0. Each level repeats the one
        // before it ten times: lol1 stands for 10 copies, lol2 for 100 and lol9 for 10^9.
        const std::string previous = level == 1 ? "lol" : "lol" + std::to_string(level - 1);
        std::string value;
        for (int i = 0; i < 10; ++i) value += "&" + previous + ";";
        declarations += "<!ENTITY lol" + std::to_string(level) + " '" + value + "'>";
    }
    declarations += "]>";
    // Expanded in full it would be 3 × 10^9 characters, in text or in an attribute.
    const long before = peakResidentKiB();
    for (const std::string body : {"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&lol9;</text></svg>",
                                   "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' id='&lol9;'/>"}) {
        const std::string data = declarations + body;
        // All three entry points are tried with both bodies, so one that parsed under looser
        // options would show up here.
        EXPECT_THROW(SVGCodec::document(bytes(data)), XMLError);
        EXPECT_THROW(SVGCodec::rasterize(bytes(data), ResizeSpec{}, ResizeFit::contain, false, std::nullopt), XMLError);
        EXPECT_THROW(SVGCodec::decode(bytes(data)), XMLError);
    }
    // The limit is 64 MiB for all six calls together, a small fraction of what the full text would
    // take.
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);
}

TEST(SVGDocument, SerialisingKeepsTheTextAsWritten) {
    const std::string data =
        "<svg xmlns='http://www.w3.org/2000/svg'>\n  <!-- note --><g><![CDATA[ a < b ]]></g>\n</svg>";
    const std::string written = svgtest::text(SVGCodec::document(bytes(data)).serialized());
    // The source had no XML declaration, so none may be added; the last check covers a source that
    // has one.
    EXPECT_EQ(written.find("<?xml"), std::string::npos);
    EXPECT_NE(written.find("<!-- note -->"), std::string::npos);
    // A CDATA section has to come back as one and not as escaped text such as a &lt; b.
    EXPECT_NE(written.find("<![CDATA[ a < b ]]>"), std::string::npos);
    EXPECT_NE(written.find("\n  <!--"), std::string::npos);
    const std::string declared = "<?xml version='1.0' encoding='UTF-8'?>" + data;
    EXPECT_EQ(svgtest::text(SVGCodec::document(bytes(declared)).serialized()).rfind("<?xml", 0), 0u);
}

}  // namespace
}  // namespace mirelo
