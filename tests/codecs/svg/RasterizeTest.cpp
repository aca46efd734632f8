// Rendering: pixel layout, transparency and matte, own-size decoding, and that nothing outside is read.
#include "RenderTree.h"

#include "SVGFixtures.h"
#include "TempDir.h"
#include "mirelo/codecs/SVGCodec.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace mirelo {
namespace {

using namespace svgtest;

// Renders small SVG strings through SVGCodec::rasterize and SVGCodec::decode and compares the
// resulting bitmaps pixel by pixel. rasterAtOwnSize fixes the resize arguments to their defaults,
// so the tests that use it vary the document and sometimes the matte, while the geometry test
// passes its own ResizeSpec. pixelAt and everyPixelIs then read the stored four-byte pixels. The
// tests on outside references share a fixture that writes a PNG to a temporary directory and opens
// a loopback listener, so that a loaded image would show as colour and a network fetch as a queued
// connection.
SVGRaster rasterAtOwnSize(const std::string& svg, std::optional<std::string> matte = std::nullopt) {
    return SVGCodec::rasterize(bytes(svg), ResizeSpec{}, ResizeFit::contain, false, matte);
}

// Returns the stored bytes as they are, so a translucent pixel compares with its premultiplied
// channels. Widening to int makes a failed comparison print numbers. The coordinates must lie
// inside the bitmap, as nothing here checks them.
std::array<int, 4> pixelAt(const Bitmap& bitmap, std::int64_t x, std::int64_t y) {
    // Asking for the row each time leaves any padding between rows to the bitmap. Within a row a
    // pixel takes four bytes, so x = 7 starts at byte 28.
    const std::uint8_t* p = bitmap.row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Stops at the first pixel that differs. A bitmap without pixels passes, so a test that cares
// about the size has to check it separately.
bool everyPixelIs(const Bitmap& bitmap, std::array<int, 4> rgba) {
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        for (std::int64_t x = 0; x < bitmap.width(); ++x) {
            if (pixelAt(bitmap, x, y) != rgba) return false;
        }
    }
    return true;
}

// A paint server that names nothing (as drawing programs leave behind in CSS classes) paints nothing: the shape
// goes without that paint, whether the reference sits in a class, a style or a fill attribute.
TEST(SVGRasterize, MissingPaintServerPaintsNothing) {
    // The canvas is 10 × 10: the class rule covers the left half, the style attribute the upper
    // right quarter and a plain green rectangle the lower right quarter. The green one is the
    // control, showing that the document was drawn and the stylesheet applied.
    const std::string svg = svgDocument(
        "<style>.gone{fill:url(#SVGID_1_)} .solid{fill:#00ff00}</style>"
        "<rect class='gone' width='5' height='10'/>"
        "<rect style='stroke: url(#nowhere); fill: url(#nowhere)' x='5' width='5' height='5'/>"
        "<rect class='solid' x='5' y='5' width='5' height='5'/>");
    const SVGRaster raster = rasterAtOwnSize(svg);
    EXPECT_EQ(pixelAt(raster.image.image, 2, 5), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(raster.image.image, 7, 2), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(raster.image.image, 7, 7), (std::array<int, 4>{0, 255, 0, 255}));
}

// A TCP listener on the loopback interface that can tell whether anyone tried to connect.
class Listener {
public:
    // The calls depend on their order: bind reserves a port, listen opens the queue that
    // wasContacted looks at, and getsockname can then report which port it was.
    Listener() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // Value-initialising leaves sin_port at 0, which asks the system for a free port, so no
        // fixed number can clash with another process.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // INADDR_LOOPBACK is in host byte order and the structure wants network order.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket_, 4);
        // Goes in as the size of the buffer and comes back as the size of the address written; the
        // call replaces the requested address with the one really bound.
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(socket_); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // The system completes a handshake on its own and queues the connection, which makes the
    // listening socket readable without any accept. The zero timeout returns at once, so ask only
    // after the code under test has finished. Nothing drains the queue, so one check at the end of
    // a loop covers all its rounds.
    bool wasContacted() const {
        pollfd entry{socket_, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

private:
    int socket_;
    // Kept in host byte order, ready to be printed into a URL.
    int port_ = 0;
};

TEST(SVGRasterize, DrawsStraightRGBAOrderPremultiplied) {
    const auto raster =
        rasterAtOwnSize(svgDocument("<rect width='5' height='10' fill='#ff0000'/><rect x='5' width='5' height='10' "
                                    "fill='#0000ff' opacity='0.5'/>"));
    // Refers into raster, which has to stay alive as long as this name is used.
    const Bitmap& image = raster.image.image;
    ASSERT_EQ(image.width(), 10);
    ASSERT_EQ(image.height(), 10);
    EXPECT_EQ(image.layout(), PixelLayout::rgba8Premultiplied);
    // The result is described as a PNG without source bytes, because what comes back is a fresh
    // drawing and no longer the SVG document.
    EXPECT_EQ(raster.image.format, ImageFormat::png);
    EXPECT_FALSE(raster.image.originalData);
    EXPECT_FALSE(raster.kept);
    EXPECT_EQ(pixelAt(image, 2, 5), (std::array<int, 4>{255, 0, 0, 255}));
    const auto blue = pixelAt(image, 7, 5);
    EXPECT_EQ(blue[0], 0);
    // Half opacity gives an alpha of 0.5 × 255 = 127.5, and premultiplying scales the blue channel
    // to the same value. The tolerance of 1 admits rounding either way, whereas unpremultiplied
    // storage would show 255 here.
    EXPECT_NEAR(blue[2], 128, 1);
    EXPECT_NEAR(blue[3], 128, 1);
}

TEST(SVGRasterize, TransparencySurvivesWithoutAMatte) {
    const auto raster = rasterAtOwnSize(svgDocument("", 6, 4));
    // The body is empty, so these pixels are the untouched canvas. An alpha of 0 shows that no
    // background is painted when no matte is given.
    EXPECT_TRUE(everyPixelIs(raster.image.image, {0, 0, 0, 0}));
}

TEST(SVGRasterize, MatteFillsTheCanvasBeforeDrawing) {
    struct Case {
        std::string matte;
        std::array<int, 4> pixel;
    };
    // Hex digits work in either letter case. Text that is no colour still counts as a request for
    // a matte and gives opaque white, not transparency and not an error.
    const Case cases[] = {
        {"FF0000", {255, 0, 0, 255}},
        {"00ff00", {0, 255, 0, 255}},
        {"not hex", {255, 255, 255, 255}},
        {"", {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        const auto raster = rasterAtOwnSize(svgDocument("", 3, 3), c.matte);
        EXPECT_TRUE(everyPixelIs(raster.image.image, c.pixel)) << c.matte;
    }
    // Translucent drawing lands on the matte.
    const auto over =
        rasterAtOwnSize(svgDocument("<rect width='3' height='3' fill='#000' fill-opacity='0.5'/>", 3, 3), "FFFFFF");
    const auto grey = pixelAt(over.image.image, 1, 1);
    // Half-opaque black over white leaves 255 × (1 - 0.5) = 127.5, so 127 and 128 both pass. Alpha
    // is exactly 255 because the matte beneath is opaque.
    EXPECT_NEAR(grey[0], 128, 1);
    EXPECT_EQ(grey[3], 255);
}

TEST(SVGRasterize, DrawsTextWithTheSystemFonts) {
    const auto raster = rasterAtOwnSize(svgDocument("<text x='2' y='40' font-size='40' fill='#000'>Hg</text>", 80, 50));
    const auto pixels = raster.image.image.data();
    std::size_t inked = 0;
    // Starting at 3 and stepping by 4 visits only the alpha bytes, so this counts pixels that are
    // more than half covered. The bound of 50 out of 80 × 50 = 4000 pixels is low so that it holds
    // for differing fonts, yet a machine that draws no glyphs fails.
    for (std::size_t i = 3; i < pixels.size(); i += 4) inked += pixels[i] > 128;
    EXPECT_GT(inked, 50u);
}

TEST(SVGRasterize, CanvasesWiderThanTheRendererSurfaceAreDrawnInTiles) {
    // A height of 2 keeps this very wide canvas at 65,536 pixels. One solid colour across the full
    // width makes a gap, an overlap or a blended edge between tiles show up as a pixel that is not
    // pure red.
    const auto raster = rasterAtOwnSize(svgDocument("<rect width='32768' height='2' fill='#f00'/>", 32768, 2));
    ASSERT_EQ(raster.image.image.width(), 32768);
    EXPECT_TRUE(everyPixelIs(raster.image.image, {255, 0, 0, 255}));
}

TEST(SVGRasterize, RefusesSizesBeyondTheLimits) {
    for (const std::string size : {"width='0' height='10'", "width='10' height='-4'"}) {
        const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' " + size + "/>";
        EXPECT_TRUE(throwsKind([&] { rasterAtOwnSize(svg); }, CodecError::Kind::invalidSize)) << size;
        // Decoding may report either kind for these sizes, while rasterising is held to
        // invalidSize. The second call decodes the document again, and runs only when the first
        // did not match.
        EXPECT_TRUE(throwsKind([&] { SVGCodec::decode(bytes(svg)); }, CodecError::Kind::invalidSize) ||
                    throwsKind([&] { SVGCodec::decode(bytes(svg)); }, CodecError::Kind::invalidInput))
            << size;
    }
    // A real size beyond the limits (65,536 per side, 67,108,864 pixels) is named, not called invalid.
    struct Case {
        std::string size;
        std::string text;
        // Whether rasterize must refuse the size as well; decode must refuse every case.
        bool rasterToo;
    };
    // The first size breaks only the side limit: 65536.5 rounds up to 65537, yet 65537 × 10 is far
    // below the pixel limit. The second breaks both. The third has sides within bounds but 16384 ×
    // 8192 = 134,217,728 pixels, twice the limit, and only decoding is checked for it.
    for (const Case& c : {Case{"width='65536.5' height='10'", "65537 \u00D7 10", true},
                          Case{"width='100000000' height='100000000'", "100000000 \u00D7 100000000", true},
                          Case{"width='16384' height='8192'", "16384 \u00D7 8192", false}}) {
        const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' " + c.size + "/>";
        const std::string expected = "The image is too large: " + c.text + " pixels.";
        if (c.rasterToo) {
            try {
                rasterAtOwnSize(svg);
                // Reached only when nothing was thrown. It records the failure and lets the
                // remaining checks run.
                ADD_FAILURE() << c.size;
            } catch (const CodecError& e) {
                EXPECT_EQ(e.errorDescription(), expected);
            }
        }
        try {
            SVGCodec::decode(bytes(svg));
            ADD_FAILURE() << c.size;
        } catch (const CodecError& e) {
            EXPECT_EQ(e.kind(), CodecError::Kind::tooLarge);
            EXPECT_EQ(e.errorDescription(), expected);
        }
    }
}

TEST(SVGRasterize, LongSidesWithinTheLimitsDecodeAndRender) {
    // 40000 is longer than the 32768 of the tile test but below the 65,536 limit, and 400,000
    // pixels are well within the area limit, so both entry points have to accept it.
    const std::string svg = svgDocument("<rect width='40000' height='10' fill='#00f'/>", 40000, 10);
    const DecodedImage own = SVGCodec::decode(bytes(svg));
    EXPECT_EQ(own.image.width(), 40000);
    EXPECT_EQ(own.image.height(), 10);
    const auto raster = rasterAtOwnSize(svg);
    ASSERT_EQ(raster.image.image.width(), 40000);
    EXPECT_TRUE(everyPixelIs(raster.image.image, {0, 0, 255, 255}));
}

TEST(SVGRasterize, ColoursAndPathsFromEntitiesAreDrawn) {
    const std::string svg =
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
        "  <!ENTITY ns_svg 'http://www.w3.org/2000/svg'>\n"
        "  <!ENTITY ns_xlink 'http://www.w3.org/1999/xlink'>\n"
        "  <!ENTITY red '#FF0000'>\n"
        "  <!ENTITY left 'M0 0H2V4H0Z'>\n"
        "]>\n"
        "<svg xmlns='&ns_svg;' xmlns:xlink='&ns_xlink;' width='4' height='4'>"
        "<style>.b { fill: &red; }</style>"
        "<path d='&left;' fill='&red;'/><rect class='b' x='2' width='2' height='4'/></svg>";
    // Entities supply the namespaces, a stylesheet colour, a fill and the path data. The path M0
    // 0H2V4H0Z covers columns 0 and 1 and the rectangle columns 2 and 3, so the canvas is red all
    // over only if each of them was resolved. The edges fall on whole pixels, which keeps
    // smoothing out of the comparison.
    const auto raster = rasterAtOwnSize(svg);
    ASSERT_EQ(raster.image.image.width(), 4);
    EXPECT_TRUE(everyPixelIs(raster.image.image, {255, 0, 0, 255}));
    const DecodedImage own = SVGCodec::decode(bytes(svg));
    EXPECT_EQ(own.image.width(), 4);
    EXPECT_TRUE(everyPixelIs(own.image, {255, 0, 0, 255}));
}

TEST(SVGRasterize, RendererRefusalIsReportedWithItsCode) {
    // An entity the external DTD would have declared is never read, so the renderer meets it undefined.
    const std::string svg =
        "<!DOCTYPE svg PUBLIC '-//X//DTD Y//EN' 'y.dtd'><svg xmlns='http://www.w3.org/2000/svg' width='10' "
        "height='10'><text>&w;</text></svg>";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The code after the bracket is left open. Any other kind of error comes back as a marker
    // starting with "<" and fails here too.
    EXPECT_EQ(encodingFailure([&] { rasterAtOwnSize(svg); }).rfind("SVG rendering (", 0), 0u);
}

TEST(SVGRasterize, DrawsAtTheRulesGeometry) {
    // Left half red, right half blue, on a 20 × 10 drawing.
    const std::string svg = svgDocument(
        "<rect width='10' height='10' fill='#f00'/><rect x='10' width='10' "
        "height='10' fill='#00f'/>",
        20, 10);
    // 200 percent turns 20 × 10 into 40 × 20, which the fourth argument allows. Output column 35
    // then shows source column 17, in the blue half.
    const auto upscaled = SVGCodec::rasterize(bytes(svg), {ResizeMode::scale, 200, std::nullopt, std::nullopt},
                                              ResizeFit::contain, true, std::nullopt);
    EXPECT_EQ(upscaled.image.image.width(), 40);
    EXPECT_EQ(upscaled.image.image.height(), 20);
    EXPECT_EQ(pixelAt(upscaled.image.image, 35, 10), (std::array<int, 4>{0, 0, 255, 255}));

    // The same request with the fourth argument false is not enlarged: the drawing stays 20 wide
    // and the result is marked as kept.
    const auto kept = SVGCodec::rasterize(bytes(svg), {ResizeMode::scale, 200, std::nullopt, std::nullopt},
                                          ResizeFit::contain, false, std::nullopt);
    EXPECT_TRUE(kept.kept);
    EXPECT_EQ(kept.image.image.width(), 20);

    // A 10 × 10 cover box keeps the centre: the red and blue halves meet in the middle.
    const auto covered =
        SVGCodec::rasterize(bytes(svg), {ResizeMode::dimensions, 100, 10, 10}, ResizeFit::cover, false, std::nullopt);
    ASSERT_EQ(covered.image.image.width(), 10);
    // Covering takes the larger of the factors 10/20 and 10/10, so the scale is 1 and five columns
    // are cut from each side. Output column 2 is source column 7, which is red, and column 7 is
    // source column 12, which is blue.
    EXPECT_EQ(pixelAt(covered.image.image, 2, 5), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(covered.image.image, 7, 5), (std::array<int, 4>{0, 0, 255, 255}));

    // Contain leaves transparent bands, or matte-coloured ones when a matte is given.
    const auto contained = SVGCodec::rasterize(bytes(svg), {ResizeMode::dimensions, 100, 10, 10}, ResizeFit::contain,
                                               false, std::string("FFFFFF"));
    // Containing takes the smaller factor, 0.5, so the drawing becomes 10 × 5 and the other five
    // rows are shared between top and bottom. Row 0 lies in the upper band and row 5 inside the
    // drawing.
    EXPECT_EQ(pixelAt(contained.image.image, 5, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(contained.image.image, 2, 5), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST(SVGDecode, DrawsAtTheOwnSizeRoundedUpAndKeepsTheSource) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10.2' height='4'><rect width='20' height='20' "
        "fill='#00f'/></svg>";
    const DecodedImage image = SVGCodec::decode(bytes(svg));
    // 10.2 rounds up to 11 so that no part of the drawing is cut off; the height is whole already.
    EXPECT_EQ(image.image.width(), 11);
    EXPECT_EQ(image.image.height(), 4);
    EXPECT_EQ(image.format, ImageFormat::svg);
    EXPECT_EQ(image.frameCount, 1);
    // Has to stop the test when it fails, because the next line dereferences the value.
    ASSERT_TRUE(image.originalData);
    EXPECT_EQ(text(*image.originalData), svg);
    EXPECT_EQ(pixelAt(image.image, 3, 2), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST(SVGDecode, UsesTheViewBoxWhenNoAbsoluteSizeIsGiven) {
    const DecodedImage image = SVGCodec::decode(bytes("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 12'/>"));
    // Without width and height, the third and fourth viewBox numbers give the size.
    EXPECT_EQ(image.image.width(), 24);
    EXPECT_EQ(image.image.height(), 12);
}

// The test framework builds a new object for each test, so every test has its own directory and an
// empty connection queue. The members are initialised in the order written, and redPNG needs dir
// to exist first.
class OutsideReferences : public ::testing::Test {
protected:
    mirelo::testing::TempDir dir;
    // Opaque red at the size of the canvas: if any document managed to load it, the whole bitmap
    // would turn red.
    std::string redPNG = dir.write("red.png", pngOf(10, 10, 0xFF0000FF)).string();
    Listener listener;

    // The same picture is named in three ways: as a file URL, as a bare path through the older
    // xlink attribute, and as an HTTP address that leads to the listener.
    std::vector<std::string> documents() const {
        return {
            svgDocument("<image width='10' height='10' href='file://" + redPNG + "'/>"),
            svgDocument("<image width='10' height='10' xlink:href='" + redPNG + "'/>"),
            svgDocument("<image width='10' height='10' href='" + listener.url("/red.png") + "'/>"),
        };
    }
};

TEST_F(OutsideReferences, RasterisingRefusesLocalFilesAndURLs) {
    for (const auto& svg : documents()) {
        // Rasterising gives up on the whole document, unlike decoding, which the next test shows
        // carrying on without the picture.
        EXPECT_EQ(encodingFailure([&] { rasterAtOwnSize(svg); }), "SVG external image or resource is unavailable")
            << svg;
    }
    EXPECT_FALSE(listener.wasContacted());
}

TEST_F(OutsideReferences, DecodingKeepsTheSizeButDrawsNothingFromOutside) {
    for (const auto& svg : documents()) {
        // Must not throw: the size comes from the root element, so the document can still be shown
        // with the picture left out.
        const DecodedImage image = SVGCodec::decode(bytes(svg));
        EXPECT_EQ(image.image.width(), 10);
        EXPECT_TRUE(everyPixelIs(image.image, {0, 0, 0, 0})) << svg;
    }
    EXPECT_FALSE(listener.wasContacted());
}

TEST_F(OutsideReferences, TheRendererItselfLoadsNothingWithoutABase) {
    // Even an unsanitised document reaches neither the file nor the network: there is no base location.
    std::vector<std::string> svgs = documents();
    // A relative name that matches a real file in the temporary directory; it would need a base
    // location to lead there.
    svgs.push_back(svgDocument("<image width='10' height='10' href='red.png'/>"));
    for (const auto& svg : svgs) {
        // Parses the raw bytes directly, without going through SVGCodec, so the renderer's own
        // behaviour is what is tested.
        const auto tree = svg::RenderTree::parse(bytes(svg));
        std::vector<std::uint8_t> pixels(10 * 10 * 4, 0);
        tree.render(pixels.data(), 10, 10, tree.intrinsicSize(), {});
        // The buffer starts as 400 zero bytes, so one painted pixel lowers the count. The cast
        // matches the signed type that std::count returns.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), static_cast<long>(pixels.size())) << svg;
    }
    EXPECT_FALSE(listener.wasContacted());
}

}  // namespace
}  // namespace mirelo
