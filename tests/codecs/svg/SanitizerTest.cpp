// The sanitiser: what it refuses with which text, what it removes, and what it lets through unchanged.
#include "Sanitizer.h"

#include "SVGFixtures.h"
#include "mirelo/codecs/SVGCodec.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

using namespace svgtest;

// Runs small documents through svg::rasterDocument and checks either the error it throws or the
// text it writes back. sanitizedText serialises an accepted document, so tests can search it for
// what must be gone and what must remain. Refusals go through encodingFailure, which compares the
// message, or throwsKind, which compares the kind. An embedded SVG image is sanitised in its turn,
// so several tests nest documents inside data: URLs and expect the same rules to hold there.
std::string sanitizedText(const std::string& svg) {
    return text(svg::rasterDocument(bytes(svg)).serialized());
}

TEST(SVGSanitizer, RefusesWithTheDocumentedTexts) {
    const std::string png = dataURL("image/png", pngOf(2, 2, 0xFF0000FF));
    Bytes truncated = pngOf(2, 2, 0xFF0000FF);
    // A PNG ends with a 12-byte IEND chunk, made of length, type and checksum. Cutting 8 bytes
    // leaves only its length field, so the header and the pixel data are whole and just the end is
    // missing.
    truncated.resize(truncated.size() - 8);
    struct Case {
        const char* name;
        std::string body;
        std::string error;
    };
    // The message depends on where a reference stands: an outside address in an href and one in a
    // style get different texts. Some cases are sound but for one point. The picture on the rect
    // is intact, so the element is what is refused; the BMP label sits on a complete PNG; and the
    // @IMPORT target #a exists, so the rule itself is refused, whatever its letter case.
    const Case cases[] = {
        {"external image", "<image href='https://example.com/a.png' width='5' height='5'/>",
         "SVG external image or resource is unavailable"},
        {"external xlink use", "<use xlink:href='other.svg#a'/>", "SVG external image or resource is unavailable"},
        {"local file", "<image href='file:///etc/hostname' width='5' height='5'/>",
         "SVG external image or resource is unavailable"},
        {"foreignObject", "<foreignObject><p xmlns='http://www.w3.org/1999/xhtml'>x</p></foreignObject>",
         "SVG foreignObject content is not supported"},
        {"missing use target", "<use href='#nowhere'/>", "SVG referenced resource is missing"},
        {"bare hash", "<use href='#'/>", "SVG referenced resource is missing"},
        {"missing url() target of a filter", "<rect width='5' height='5' filter='url(#gone)'/>",
         "SVG referenced resource is missing"},
        {"missing clip path in style", "<rect width='5' height='5' style='clip-path: url(#gone)'/>",
         "SVG referenced resource is missing"},
        {"data on rect", "<rect href='" + png + "'/>", "SVG embedded resource is not supported"},
        {"data without comma", "<image href='data:image/png;base64'/>", "SVG embedded resource is not supported"},
        {"truncated png", "<image href='" + dataURL("image/png", truncated) + "'/>",
         "SVG embedded image is invalid or unsupported"},
        {"raster of another type", "<image href='" + dataURL("image/bmp", pngOf(1, 1, 0)) + "'/>",
         "SVG embedded image is invalid or unsupported"},
        {"png labelled as jpeg but truncated", "<image href='" + dataURL("image/jpeg", truncated) + "'/>",
         "SVG embedded image is invalid or unsupported"},
        {"external url() in style", "<rect style='fill:url(other.svg#p)'/>",
         "SVG external style resource is unavailable"},
        {"external url() in style element", "<style>rect{fill:url( 'http://x/y.svg#p' )}</style>",
         "SVG external style resource is unavailable"},
        {"@import in capitals", "<style>@IMPORT url(#a);</style><g id='a'/>", "SVG external stylesheet is unavailable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodingFailure([&] { svg::rasterDocument(bytes(svgDocument(c.body))); }), c.error) << c.name;
    }
}

TEST(SVGSanitizer, RefusesStylesheetInstructions) {
    // The instruction stands before the root element, so looking only inside the svg element would
    // miss it.
    const std::string svg = "<?xml-stylesheet href='a.css' type='text/css'?>" + svgDocument("<rect/>");
    EXPECT_EQ(encodingFailure([&] { svg::rasterDocument(bytes(svg)); }), "SVG external stylesheet is unavailable");
}

TEST(SVGSanitizer, UndecodablePayloadsAreInvalidInput) {
    // Each payload fails at a different step: QQ lacks its base64 padding, %zz is not a hex pair,
    // and %C3%28 decodes to bytes that are not UTF-8, since 0xC3 needs a following byte from 0x80
    // to 0xBF. These are input errors, unlike a payload that decodes but holds a broken picture.
    for (const std::string href : {"data:image/png;base64,QQ", "data:image/svg+xml,%zz", "data:image/svg+xml,%C3%28"}) {
        EXPECT_TRUE(throwsKind([&] { svg::rasterDocument(bytes(svgDocument("<image href='" + href + "'/>"))); },
                               CodecError::Kind::invalidInput))
            << href;
    }
}

TEST(SVGSanitizer, AcceptsLinksLocalReferencesAndEmbeddedRasters) {
    // A link may point outside because it is only followed, never loaded for drawing. Blanks
    // around #r and quotes inside url() must not hide a local target. The fill points at a
    // rectangle, which is no paint server, but the identifier exists and that is enough here.
    const std::string body =
        "<a href='https://example.com/'><rect id='r' width='4' height='4'/></a>"
        "<use xlink:href=' #r '/><rect fill='url(#r)' style='stroke: url(\"#r\")'/>"
        "<image href=''/>"
        "<image href='" +
        dataURL("image/png", pngOf(3, 2, 0x00FF00FF)) +
        "'/>"
        "<image xlink:href='" +
        dataURL("image/jpeg", jpegOf(9, 7)) +
        "'/>"
        "<image href='" +
        dataURL("image/gif", gifOf()) +
        "'/>"
        "<filter id='f'><feImage href='" +
        dataURL("image/webp", webpOf(5, 5)) + "'/></filter>";
    const std::string svg = svgDocument(body);
    // A refusal of any one part would throw here and fail the test, so this call alone checks that
    // all of them are accepted.
    const std::string out = sanitizedText(svg);
    EXPECT_NE(out.find("https://example.com/"), std::string::npos);
    // Accepted raster data stays exactly as written.
    EXPECT_NE(out.find(dataURL("image/jpeg", jpegOf(9, 7))), std::string::npos);
}

TEST(SVGSanitizer, RemovesActiveContentAndTheDocumentType) {
    // The second script sits inside a set element, so removing the parent has to take its children
    // along. The animations are children of elements that stay.
    const std::string svg = "<!DOCTYPE svg [<!ENTITY e 'x'>]>" +
                            svgDocument(
                                "<script>alert(1)</script><set attributeName='x' to='1'><script>nested()</script></set>"
                                "<rect width='2' height='2'><animate attributeName='x'/><animateTransform/></rect>"
                                "<g><animateMotion/></g>");
    const std::string out = sanitizedText(svg);
    // Searching for animate also finds animateTransform and animateMotion. Leaving the bracket off
    // script catches closing tags as well as opening ones.
    for (const char* gone : {"script", "alert", "<set", "animate", "DOCTYPE", "ENTITY"}) {
        EXPECT_EQ(out.find(gone), std::string::npos) << gone;
    }
    // The rectangle has to survive although the animations inside it were removed.
    EXPECT_NE(out.find("<rect"), std::string::npos);
}

TEST(SVGSanitizer, WritesUTF8WhateverTheSourceEncoding) {
    // The byte 0xE9 is é in ISO-8859-1, and UTF-8 writes it as the two bytes C3 A9.
    const std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?>" + svgDocument("<text>caf\xE9</text>");
    const std::string out = sanitizedText(latin1);
    // The declaration has to change together with the bytes; the old name above UTF-8 text would
    // make a reader decode it wrongly.
    EXPECT_NE(out.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(out.find("caf\xC3\xA9"), std::string::npos);
}

TEST(SVGSanitizer, IdentifiersInsideRemovedElementsNoLongerCount) {
    // The only element called s is removed, so references must be checked against what is left.
    // Otherwise the output would hold a use that points at nothing.
    const std::string svg = svgDocument("<set id='s'/><use href='#s'/>");
    EXPECT_EQ(encodingFailure([&] { svg::rasterDocument(bytes(svg)); }), "SVG referenced resource is missing");
}

TEST(SVGSanitizer, SanitisesEmbeddedSVGAndRewritesItAsBase64) {
    // The angle brackets are percent-encoded because a raw "<" may not stand in an attribute. The
    // inner markup uses single quotes, which is why the outer href is in double quotes.
    const std::string inner =
        "%3Csvg xmlns='http://www.w3.org/2000/svg' width='4' height='4'%3E"
        "%3Cscript%3Eevil()%3C/script%3E%3Crect width='4' height='4'/%3E%3C/svg%3E";
    const std::string out =
        sanitizedText(svgDocument("<image width='4' height='4' href=\"data:image/svg+xml," + inner + "\"/>"));
    const std::string prefix = "data:image/svg+xml;base64,";
    const auto at = out.find(prefix);
    ASSERT_NE(at, std::string::npos) << out;
    const auto end = out.find('"', at);
    // The payload runs from behind the prefix to the closing quote. The prefix has 26 characters,
    // so with at = 100 and end = 200 it starts at 126 and is 74 long.
    const std::string payload = out.substr(at + prefix.size(), end - at - prefix.size());
    // The base64 text must come out in one piece, without line breaks or blanks.
    EXPECT_EQ(payload.find_first_of(" \n"), std::string::npos);
    // The rewritten image still sanitises and no longer holds the script.
    const std::string again = sanitizedText(svgDocument("<image href='" + out.substr(at, end - at) + "'/>"));
    EXPECT_EQ(again.find("evil"), std::string::npos);
    EXPECT_EQ(out.find("evil"), std::string::npos);
}

TEST(SVGSanitizer, EmbeddedSVGFailuresPropagate) {
    // The fault lies in the inner document only. Its own message has to reach the caller and must
    // not be replaced by the general one for invalid embedded images.
    const std::string inner = "<svg xmlns='http://www.w3.org/2000/svg'><image href='http://x/y.png'/></svg>";
    const std::string svg =
        svgDocument("<image href='" + dataURL("image/svg+xml", Bytes(inner.begin(), inner.end())) + "'/>");
    EXPECT_EQ(encodingFailure([&] { svg::rasterDocument(bytes(svg)); }),
              "SVG external image or resource is unavailable");
}

TEST(SVGSanitizer, EmbeddingDepthIsBounded) {
    std::string svg = svgDocument("<rect/>");
    // The comparison includes the bound, so the loop wraps the document maxEmbeddingDepth + 1
    // times, one more than is allowed. The innermost drawing is a plain rectangle, which leaves
    // the depth as the only reason to refuse.
    for (int level = 0; level <= svg::maxEmbeddingDepth; ++level) {
        svg = svgDocument("<image href='" + dataURL("image/svg+xml", Bytes(svg.begin(), svg.end())) + "'/>");
    }
    EXPECT_EQ(encodingFailure([&] { svg::rasterDocument(bytes(svg)); }),
              "SVG embedded image is invalid or unsupported");
}

TEST(SVGSanitizer, Base64SkipsCharactersOutsideTheAlphabet) {
    std::string encoded = base64Encode(pngOf(2, 2, 0x123456FF));
    // The size is read again on each round because the string grows. Each insertion adds two
    // characters and the index moves on by nine, so seven payload characters lie between the gaps
    // (insertions at 8, 17, 26). Seven is no multiple of four, so the gaps also fall inside base64
    // groups.
    for (std::size_t i = 8; i < encoded.size(); i += 9) encoded.insert(i, "\n ");
    const std::string svg = svgDocument("<image href='data:image/png;base64," + encoded + "'/>");
    EXPECT_NO_THROW(svg::rasterDocument(bytes(svg)));
}

}  // namespace
}  // namespace mirelo
