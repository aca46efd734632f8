// The optimiser: its text rewrites, the tree compaction, resizing through the view box, embedded PNGs.
#include "TextCompaction.h"

#include "SVGFixtures.h"
#include "mirelo/codecs/SVGCodec.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

using namespace svgtest;

// Where both strings are equal, the row demands that the input comes back untouched.
struct Rewrite {
    std::string input;
    std::string output;
};

// Six digits shrink to three when both digits of every channel match: FF0011 does, FF0012 does not
// and is just lowercased. Values that gain nothing keep their case and even their surrounding
// spaces, as #FFF and " red " show.
TEST(SVGTextCompaction, Colors) {
    const Rewrite cases[] = {
        {"#FFFFFF", "#fff"},   {"#FFEEDD", "#fed"},          {"#FF0011", "#f01"}, {"#FF0012", "#ff0012"},
        {" #AABBCC ", "#abc"}, {"white", "white"},           {"#FFF", "#FFF"},    {"#GGGGGG", "#GGGGGG"},
        {" red ", " red "},    {"rgb(1,2,3)", "rgb(1,2,3)"},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::compactColor(c.input), c.output) << c.input;
}

// Trailing zeros, a leading zero and a plus sign go, and a zero loses its sign and unit. Text that
// is not one plain number, such as "12abc%" or "1 2", comes back as it was.
TEST(SVGTextCompaction, Scalars) {
    const Rewrite cases[] = {
        {"10.50px", "10.5px"}, {"0.5", ".5"},    {"-0.50", "-.5"}, {"+3", "3"}, {"0px", "0"},      {"-0.0em", "0"},
        {"0%", "0"},           {"1e5", "1e5"},   {"10", "10"},     {"3.", "3"}, {" 2.50 ", "2.5"}, {"1.0px", "1px"},
        {"12abc%", "12abc%"},  {"auto", "auto"}, {"1 2", "1 2"},   {".0", "0"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::compactScalar(c.input), c.output) << c.input;
}

// One declaration that cannot be handled leaves the whole string alone: the empty fill keeps the
// black stroke at six digits. Braces and url() values also prevent any rewrite.
TEST(SVGTextCompaction, Styles) {
    const Rewrite cases[] = {
        {"fill: #FFFFFF; stroke-width: 1.0px", "fill:#fff;stroke-width:1px"},
        {"fill:red;;opacity:0.50;", "fill:red;opacity:.5"},
        {"fill:url('#a')", "fill:url('#a')"},
        {"a{fill:red}", "a{fill:red}"},
        {"background:url(data:image/png;base64,AAAA)", "background:url(data:image/png;base64,AAAA)"},
        {"fill red", "fill red"},
        {"fill:;stroke:#000000", "fill:;stroke:#000000"},
        {"fill:red", "fill:red"},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::compactStyle(c.input), c.output) << c.input;
}

// A rewrite is all or nothing. An arc, an unknown command, an exponent without digits or a lone
// sign returns the path with its spaces intact. Otherwise a separator stays just where numbers
// would run together, so "20.00 L -0.5" becomes "20L-.5".
TEST(SVGTextCompaction, Paths) {
    const Rewrite cases[] = {
        {"M 10.50 20.00 L -0.5 +3", "M10.5 20L-.5 3"},
        {"M0,0 L10,10 Z", "M0 0L10 10Z"},
        {"M 1.50E+03 0.0", "M1.5e+03 0"},
        {"M 1 -0.0 2 .5", "M1 0 2 .5"},
        {"M10 -0 L 5 5", "M10 0L5 5"},
        {"M 0 0 A 5 5 0 0 1 10 10", "M 0 0 A 5 5 0 0 1 10 10"},
        {"M 0 0 x 5", "M 0 0 x 5"},
        {"M 1e 2", "M 1e 2"},
        {"M 0 0 + 5", "M 0 0 + 5"},
        {"M0 0", "M0 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::compactPath(c.input), c.output) << c.input;
}

std::string optimized(const std::string& svg, bool keepMetadata = false, ResizeSpec resize = {},
                      ResizeFit fit = ResizeFit::contain) {
    // The fixed false is the argument that the resize from 24 to 48 below sets to true; the
    // default ResizeSpec asks for no size change.
    return text(SVGCodec::optimize(bytes(svg), resize, fit, false, keepMetadata));
}

TEST(SVGOptimize, CompactsTheTreeButLeavesTextElementsWhole) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' version='1.1' width='24.0' height='24'>\n"
        "  <!-- drop me -->\n  <metadata><rdf/></metadata>\n"
        "  <title>Icon <!-- kept --></title>\n"
        "  <text x='1.50' fill='#FFFFFF'>  spaced  </text>\n"
        "  <rect x='1.50' y='+2' width='10.0px' fill='#FFFFFF' stroke=' #000000 ' style='opacity: 0.50'/>\n"
        "  <path d='M 10.50 20.00 L -0.5 +3'/>\n"
        "</svg>";
    const std::string out = optimized(svg);
    EXPECT_EQ(out.find("drop me"), std::string::npos);
    EXPECT_EQ(out.find("metadata"), std::string::npos);
    EXPECT_EQ(out.find("version"), std::string::npos);
    // The first line break found is the last character, so the breaks between elements are gone
    // and a single one ends the file.
    EXPECT_EQ(out.find('\n'), out.size() - 1);
    // The comment inside the title survives although the one between elements was dropped: text
    // content is not touched.
    EXPECT_NE(out.find("<!-- kept -->"), std::string::npos);
    // The quotes change, but the text element keeps its long number, long colour and inner spaces;
    // the rect below has the same values and gets them shortened.
    EXPECT_NE(out.find("<text x=\"1.50\" fill=\"#FFFFFF\">  spaced  </text>"), std::string::npos);
    EXPECT_NE(out.find("<rect x=\"1.5\" y=\"2\" width=\"10px\" fill=\"#fff\" stroke=\"#000\" style=\"opacity:.5\"/>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("d=\"M10.5 20L-.5 3\""), std::string::npos);
    EXPECT_NE(out.find("width=\"24\""), std::string::npos);

    // The same input with keepMetadata on, proving that the flag and not the compaction decides
    // about the element.
    EXPECT_NE(optimized(svg, true).find("<metadata><rdf/></metadata>"), std::string::npos);
}

TEST(SVGOptimize, StyleElementsKeepPathDataAndScriptsKeepEverything) {
    const std::string styled =
        "<svg xmlns='http://www.w3.org/2000/svg'><style>path{}</style>"
        "<path d='M 1.0 2.0' fill='#FFFFFF'/></svg>";
    const std::string out = optimized(styled);
    // With a style element present, path data stays as written while the fill next to it is still
    // shortened.
    EXPECT_NE(out.find("d=\"M 1.0 2.0\""), std::string::npos);
    EXPECT_NE(out.find("fill=\"#fff\""), std::string::npos);

    const std::string scripted =
        "<svg xmlns='http://www.w3.org/2000/svg'>\n<!-- c --><script>x()</script>"
        "<path d='M 1.0 2.0' fill='#FFFFFF'/></svg>";
    // A script turns off more than a stylesheet does: comments and colours stay as well.
    const std::string kept = optimized(scripted);
    EXPECT_NE(kept.find("<!-- c -->"), std::string::npos);
    EXPECT_NE(kept.find("fill=\"#FFFFFF\""), std::string::npos);
}

TEST(SVGOptimize, ReturnsTheInputWhenNothingGetsSmallerAndMetadataIsKept) {
    // Rewritten with double quotes it would be as long, so the input comes back byte for byte.
    const std::string icon =
        "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><path d='M0 0h24v24H0z'/></svg>";
    // Compares the full string, so even the single quotes must survive.
    EXPECT_EQ(optimized(icon, true), icon);
    // Without keeping metadata the rewrite is returned even when it is not smaller.
    EXPECT_NE(optimized(icon, false), icon);
}

TEST(SVGOptimize, ResultsAreSVGThatParsesAgain) {
    const std::string svg =
        "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY c '#FF0000'>]>"
        "<svg xmlns='http://www.w3.org/2000/svg'><rect fill='&c;' width='1.0'/></svg>";
    const std::string out = optimized(svg);
    // Parsing the output again catches an entity reference left behind without its declaration.
    EXPECT_NO_THROW(SVGCodec::document(bytes(out)));
    // A value built from an internal entity is written expanded (and compacted).
    EXPECT_NE(out.find("fill=\"#f00\""), std::string::npos) << out;
    EXPECT_NE(out.find("width=\"1\""), std::string::npos);
}

// Gives no height; it follows from the source's proportions, so width 12 turns 24 by 12 into 12 by
// 6.
ResizeSpec widthOf(double value) {
    return {ResizeMode::width, value, std::nullopt, std::nullopt};
}
// Asks for both sides at once, which is what makes the fit matter.
ResizeSpec box(std::int64_t width, std::int64_t height) {
    return {ResizeMode::dimensions, 100, width, height};
}

TEST(SVGOptimize, ResizingAddsAViewBoxAndSetsTheCanvasSize) {
    const std::string icon =
        "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><path d='M0 0h24v24H0z'/></svg>";
    const std::string out = text(SVGCodec::optimize(bytes(icon), widthOf(48), ResizeFit::contain, true, true));
    // The source has no view box, so its old size becomes one; without it the larger canvas would
    // show the drawing at its old scale in a corner.
    EXPECT_NE(out.find("viewBox=\"0 0 24 24\""), std::string::npos) << out;
    EXPECT_NE(out.find("width=\"48\""), std::string::npos);
    EXPECT_NE(out.find("height=\"48\""), std::string::npos);
    // Scaling by width keeps the proportions, so no aspect rule is needed.
    EXPECT_EQ(out.find("preserveAspectRatio"), std::string::npos);

    const std::string boxed = "<svg xmlns='http://www.w3.org/2000/svg' width='24px' height='12' viewBox='0 0 2 1'/>";
    const std::string shrunk = text(SVGCodec::optimize(bytes(boxed), widthOf(12), ResizeFit::contain, false, false));
    // An existing view box is kept as it is, though its units differ from the 24 by 12 canvas; the
    // new size comes from the canvas.
    EXPECT_NE(shrunk.find("viewBox=\"0 0 2 1\""), std::string::npos) << shrunk;
    EXPECT_NE(shrunk.find("width=\"12\" height=\"6\""), std::string::npos) << shrunk;
}

TEST(SVGOptimize, BoxFitsChooseTheAspectRatioRule) {
    // A square source in a box of 100 by 50 has the wrong proportions, so each fit has to crop,
    // stretch or leave space.
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='400'/>";
    struct Case {
        ResizeFit fit;
        std::string aspect;
        // Slicing scales the drawing beyond the box, and the overflow rule clips what sticks out.
        bool hidden;
    };
    const Case cases[] = {
        {ResizeFit::cover, "xMidYMid slice", true},
        {ResizeFit::fill, "none", false},
        {ResizeFit::contain, "xMidYMid meet", false},
        {ResizeFit::inside, "xMidYMid meet", false},
    };
    for (const auto& c : cases) {
        const std::string out = text(SVGCodec::optimize(bytes(svg), box(100, 50), c.fit, false, false));
        EXPECT_NE(out.find("preserveAspectRatio=\"" + c.aspect + "\""), std::string::npos) << out;
        // Compares presence with the expectation, so the attribute is also checked to be missing
        // where it does not belong.
        EXPECT_EQ(out.find("overflow=\"hidden\"") != std::string::npos, c.hidden) << out;
    }
    // A box that would enlarge keeps the source size and its aspect rule.
    const std::string small = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
    // Covering 100 by 50 would take a tenfold enlargement of the 10 by 10 source. With the flag
    // false the size stays, yet a view box is still added.
    const std::string kept = text(SVGCodec::optimize(bytes(small), box(100, 50), ResizeFit::cover, false, false));
    EXPECT_EQ(kept.find("preserveAspectRatio"), std::string::npos);
    EXPECT_NE(kept.find("width=\"10\" height=\"10\" viewBox=\"0 0 10 10\""), std::string::npos) << kept;
}

TEST(SVGOptimize, ScriptedDocumentsAreStillResized) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><script>x()</script>"
        "<rect fill='#FFFFFF'/></svg>";
    const std::string out = text(SVGCodec::optimize(bytes(svg), widthOf(12), ResizeFit::contain, false, false));
    // The script holds back the compaction, as the long fill colour shows, but not the new canvas
    // size.
    EXPECT_NE(out.find("width=\"12\""), std::string::npos);
    EXPECT_NE(out.find("fill=\"#FFFFFF\""), std::string::npos);
}

TEST(SVGOptimize, BrokenEmbeddedPNGsAreLeftAlone) {
    const std::string broken = "data:image/png;base64,iVBORw0KGgo=";
    // The second image is not even base64, since @ is outside its alphabet. Both references must
    // come out as they went in, and neither may make the optimiser throw.
    const std::string svg = svgDocument("<image href='" + broken + "'/><image href='data:image/png;base64,@@'/>");
    const std::string out = optimized(svg);
    EXPECT_NE(out.find(broken), std::string::npos);
    EXPECT_NE(out.find("base64,@@"), std::string::npos);
}

TEST(SVGOptimize, EmbeddedPNGsNeverGrow) {
    const std::string png = dataURL("image/png", pngOf(16, 16, 0x336699FF));
    const std::string out = optimized(svgDocument("<image width='16' height='16' href='" + png + "'/>"));
    const auto at = out.find("data:image/png;base64,");
    ASSERT_NE(at, std::string::npos);
    // Takes everything up to the closing quote, which works because the output is written with
    // double quotes although the input used single ones.
    const std::string rewritten = out.substr(at, out.find('"', at) - at);
    // Equal size is allowed: if re-encoding saves nothing, the original may stay.
    EXPECT_LE(rewritten.size(), png.size());
    // Still a PNG the sanitiser accepts.
    EXPECT_NO_THROW(SVGCodec::rasterize(bytes(svgDocument("<image href='" + rewritten + "'/>")), ResizeSpec{},
                                        ResizeFit::contain, false, std::nullopt));
}

}  // namespace
}  // namespace mirelo
