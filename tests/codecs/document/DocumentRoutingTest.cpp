// Which back end ImageCodec.encode picks for a whole source: source format × target × resized × frame count.
#include "DocumentFixtures.h"
#include "mirelo/codecs/DocumentFrames.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/JXLCodec.h"
#include "mirelo/codecs/JXLPixelEncoder.h"
#include "mirelo/codecs/PNGCodec.h"
#include "mirelo/codecs/SVGCodec.h"
#include "mirelo/core/ResizeGeometry.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "ImageFixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <map>
#include <string>

namespace mirelo {
namespace {

using testing::FixtureFrame;

// The back ends a whole-source encoding can end in, and the two refusals.
enum class Route {
    frame,          // the target's own single-frame encoder
    rasterise,      // the SVG drawn, then the target's frame encoder
    reencode,       // every frame decoded, resized and written again
    apngOptimize,   // the APNG optimised whole
    gifOptimize,    // the GIF optimised whole
    jxlTranscode,   // JPEG XL re-encoded as JPEG XL
    jxlPixels,      // the frames encoded into JPEG XL
    svgOptimize,    // the SVG optimised as a document
    tooManyFrames,  // CodecError::unsupportedFrames
    notSVG,         // CodecError::unsupportedFormat("SVG")
    noFrameWriter,  // CodecError::unsupportedFormat of the target: no single-frame writer for it
};

// Decides whether the test expects an exception or bytes. A new refusal must be added here, in
// refusal and in expected's switch.
bool refused(Route route) { return route == Route::tooManyFrames || route == Route::notSVG || route == Route::noFrameWriter; }

// Builds the error whose message the router's must match. Only for routes that refused accepts:
// any other route would fall through to the last return.
CodecError refusal(Route route, ImageFormat target) {
    if (route == Route::tooManyFrames) return CodecError::unsupportedFrames();
    if (route == Route::notSVG) return CodecError::unsupportedFormat("SVG");
    return CodecError::unsupportedFormat(std::string(rawValue(target)));
}

// Colours and delays differ from frame to frame, so dropping, swapping or retiming a frame changes
// the encoded bytes.
const std::vector<FixtureFrame> threeFrames{{200, 30, 30, 5}, {30, 200, 30, 20}, {30, 30, 200, 50}};
const std::vector<FixtureFrame> oneFrame{{30, 120, 200, 10}};

ByteString bytes(std::string_view text) { return ByteString(text.begin(), text.end()); }

// Every source once, decoded from the bytes the router sees as the whole source.
const std::map<std::string, ByteString>& sources() {
    // Built on first use and then kept for the whole run, so spans over these byte strings stay
    // valid in every request made from them.
    static const std::map<std::string, ByteString> all = [] {
        std::map<std::string, ByteString> s;
        s["apng3"] = testing::makeAPNG(24, 16, threeFrames, 0);
        s["png"] = fixtures::png(24, 16, [](int x, int) { return fixtures::RGBA{std::uint8_t(x * 10), 90, 160, 255}; });
        // The 0 fills the optional loop count, so both GIFs carry a looping block that repeats
        // forever.
        s["gif1"] = testing::makeGIF(24, 16, oneFrame, 0);
        s["gif3"] = testing::makeGIF(24, 16, threeFrames, 0);
        s["tiff2"] = testing::makeTIFF(24, 16, {threeFrames[0], threeFrames[1]}, COMPRESSION_NONE);
        s["svg"] = bytes(R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="16">)"
                         R"(<rect width="12" height="16" fill="#c03030"/></svg>)");
        // The JPEG XL source is made from the PNG entry by the codec itself, so "png" must already
        // be in the map.
        const DecodedImage still = ImageCodec::decode(s["png"]);
        s["jxl"] = ImageCodec::encode(still, ImageFormat::jxl, Quality::balanced, false, "FFFFFF");
        return s;
    }();
    return all;
}

// The unresized case is a spec in original mode rather than a missing one, so both passes of the
// test go through the same request fields.
ResizeSpec resizeOf(bool resized) {
    return resized ? ResizeSpec{ResizeMode::scale, 50, std::nullopt, std::nullopt}
                   : ResizeSpec{ResizeMode::original, 100, std::nullopt, std::nullopt};
}

// The request only views the source, so the caller's bytes must outlive it. allowUpscale keeps its
// default, and expected reads it back from the request to stay in step.
EncodeRequest requestFor(ImageFormat target, const ResizeSpec& resize, std::span<const std::uint8_t> source) {
    return {.target = target, .quality = Quality::balanced, .keepMetadata = false, .resize = resize,
            .fit = ResizeFit::contain, .source = source};
}

// The bytes the named back end makes of the case, called directly.
ByteString expected(Route route, const DecodedImage& image, const EncodeRequest& r) {
    // Never set, so the back ends that accept a flag run to completion.
    const CancellationFlag nobodyCancels;
    switch (route) {
        case Route::frame: return ImageCodec::encodeFrame(image, r);
        case Route::rasterise: {
            // Works on a copy so that originalPNG can be cleared for the drawn image while the
            // request itself stays unchanged.
            EncodeRequest drawn = r;
            drawn.originalPNG.reset();
            return ImageCodec::encodeFrame(ImageCodec::rasterize(image, r).image, drawn);
        }
        case Route::reencode:
            // The fields are filled by position, so this list must follow the order of the
            // struct's members.
            return documents::reencodeFrames({image, r.source, r.target, r.resize, r.fit, r.allowUpscale, r.quality,
                                              r.keepMetadata, nobodyCancels});
        case Route::apngOptimize: return PNGCodec::encodePNG(image, r.quality, r.keepMetadata, r.source);
        case Route::gifOptimize: return documents::optimizeGIF(r.source, r.quality, r.keepMetadata);
        case Route::jxlTranscode:
            // The codec calls back with a width and height, and the canvas and drawing rectangle
            // come from the geometry for that size under the request's resize, fit and upscale
            // settings.
            return JXLCodec::encode(r.source, r.quality, r.keepMetadata, r.resize, [&](std::int64_t w, std::int64_t h) {
                const ResizeGeometry g = geometry(r.resize, w, h, r.fit, r.allowUpscale);
                return JXLCanvas{g.width, g.height, g.drawRect};
            });
        case Route::jxlPixels:
            // Resizing is handed over as a function from frame to frame, so each frame passed to
            // it gets the request's same resize settings.
            return JXLPixelEncoder::encode(
                image, r.source, r.quality, r.keepMetadata, r.resize, r.fit,
                [&](const DecodedImage& frame) { return ImageProcessor::resize(frame, r.resize, r.fit, r.allowUpscale).image.image; },
                nobodyCancels);
        case Route::svgOptimize: return SVGCodec::optimize(r.source, r.resize, r.fit, r.allowUpscale, r.keepMetadata);
        // Refusals are listed instead of caught by a default, which lets compilers that check
        // switches over enums point out a route added without a case.
        case Route::tooManyFrames:
        case Route::notSVG:
        case Route::noFrameWriter: break;
    }
    // The test checks refused before calling this, so the throw is reached only when the two
    // disagree, and is then reported as a failure of that case.
    throw std::logic_error("a refusal has no bytes");
}

// One row of the table. The source is a key of sources(), and the two routes are those expected at
// original size and with a resize: a three-frame APNG to APNG is optimised whole when unresized
// but re-encoded when resized.
struct Case {
    std::string source;
    ImageFormat target;
    Route unresized;
    Route resized;
};

// Rows per source; a still source outside the multi-frame targets takes its frame encoder at its own size.
const std::vector<Case> cases{
    {"png", ImageFormat::jpeg, Route::frame, Route::frame},
    {"png", ImageFormat::png, Route::frame, Route::frame},
    {"png", ImageFormat::webp, Route::frame, Route::frame},
    {"png", ImageFormat::apng, Route::reencode, Route::reencode},
    {"png", ImageFormat::gif, Route::reencode, Route::reencode},
    {"png", ImageFormat::tiff, Route::reencode, Route::reencode},
    {"png", ImageFormat::svg, Route::notSVG, Route::notSVG},
    {"png", ImageFormat::jxl, Route::jxlPixels, Route::jxlPixels},

    {"apng3", ImageFormat::jpeg, Route::tooManyFrames, Route::tooManyFrames},
    {"apng3", ImageFormat::png, Route::tooManyFrames, Route::tooManyFrames},
    {"apng3", ImageFormat::webp, Route::tooManyFrames, Route::tooManyFrames},
    {"apng3", ImageFormat::apng, Route::apngOptimize, Route::reencode},
    {"apng3", ImageFormat::gif, Route::reencode, Route::reencode},
    {"apng3", ImageFormat::tiff, Route::reencode, Route::reencode},
    {"apng3", ImageFormat::svg, Route::notSVG, Route::notSVG},
    {"apng3", ImageFormat::jxl, Route::jxlPixels, Route::jxlPixels},

    {"gif1", ImageFormat::jpeg, Route::frame, Route::frame},
    {"gif1", ImageFormat::png, Route::frame, Route::frame},
    {"gif1", ImageFormat::apng, Route::reencode, Route::reencode},
    {"gif1", ImageFormat::gif, Route::gifOptimize, Route::reencode},
    {"gif1", ImageFormat::jxl, Route::jxlPixels, Route::jxlPixels},

    {"gif3", ImageFormat::jpeg, Route::tooManyFrames, Route::tooManyFrames},
    {"gif3", ImageFormat::webp, Route::tooManyFrames, Route::tooManyFrames},
    {"gif3", ImageFormat::apng, Route::reencode, Route::reencode},
    {"gif3", ImageFormat::gif, Route::gifOptimize, Route::reencode},
    {"gif3", ImageFormat::tiff, Route::reencode, Route::reencode},
    {"gif3", ImageFormat::svg, Route::notSVG, Route::notSVG},
    {"gif3", ImageFormat::jxl, Route::jxlPixels, Route::jxlPixels},

    {"tiff2", ImageFormat::jpeg, Route::tooManyFrames, Route::tooManyFrames},
    {"tiff2", ImageFormat::png, Route::tooManyFrames, Route::tooManyFrames},
    {"tiff2", ImageFormat::apng, Route::reencode, Route::reencode},
    {"tiff2", ImageFormat::gif, Route::reencode, Route::reencode},
    {"tiff2", ImageFormat::tiff, Route::reencode, Route::reencode},
    {"tiff2", ImageFormat::jxl, Route::jxlPixels, Route::jxlPixels},

    {"svg", ImageFormat::jpeg, Route::rasterise, Route::rasterise},
    {"svg", ImageFormat::png, Route::rasterise, Route::rasterise},
    {"svg", ImageFormat::apng, Route::noFrameWriter, Route::noFrameWriter},
    {"svg", ImageFormat::gif, Route::noFrameWriter, Route::noFrameWriter},
    {"svg", ImageFormat::tiff, Route::rasterise, Route::rasterise},
    {"svg", ImageFormat::jxl, Route::rasterise, Route::rasterise},
    {"svg", ImageFormat::svg, Route::svgOptimize, Route::svgOptimize},

    {"jxl", ImageFormat::jpeg, Route::frame, Route::frame},
    {"jxl", ImageFormat::png, Route::frame, Route::frame},
    {"jxl", ImageFormat::apng, Route::reencode, Route::reencode},
    {"jxl", ImageFormat::gif, Route::reencode, Route::reencode},
    {"jxl", ImageFormat::tiff, Route::reencode, Route::reencode},
    {"jxl", ImageFormat::svg, Route::notSVG, Route::notSVG},
    {"jxl", ImageFormat::jxl, Route::jxlTranscode, Route::jxlTranscode},
};

// Runs each row at original size and resized. The route is judged by comparing the router's output
// with a direct call to the back end, so the encoders must give identical bytes for identical
// input.
TEST(DocumentRouting, EachCaseEndsInItsBackEnd) {
    for (const Case& c : cases) {
        for (const bool resized : {false, true}) {
            const std::string name = c.source + " -> " + std::string(rawValue(c.target)) + (resized ? " resized" : "");
            // Adds the case's name to failures raised in this iteration, which would otherwise all
            // point to the same few lines.
            SCOPED_TRACE(name);
            // at() throws on a misspelt key, where operator[] could not be used on the const map.
            const ByteString& source = sources().at(c.source);
            const DecodedImage image = ImageCodec::decode(source);
            const EncodeRequest request = requestFor(c.target, resizeOf(resized), source);
            const Route route = resized ? c.resized : c.unresized;
            if (refused(route)) {
                try {
                    ImageCodec::encode(image, request);
                    // Reached only when encode returns normally. ADD_FAILURE does not stop the
                    // test, so the remaining cases still run.
                    ADD_FAILURE() << "no error";
                } catch (const CodecError& error) {
                    // All refusals share the CodecError type, so the message is what tells too
                    // many frames from an unsupported format.
                    EXPECT_EQ(std::string(error.what()), std::string(refusal(route, c.target).what()));
                }
                // A refusal has no bytes to compare, and expected would throw for it.
                continue;
            }
            // Covers both the router and the direct call, so an exception from either fails this
            // case alone and the loop carries on.
            try {
                EXPECT_EQ(ImageCodec::encode(image, request), expected(route, image, request));
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }
}

// Without the whole source a many-frame image has only the frame encoder, which refuses it.
TEST(DocumentRouting, ManyFramesWithoutTheSourceAreRefused) {
    DecodedImage image = ImageCodec::decode(sources().at("gif3"));
    // The whole source can reach the router through the image or through the request. This drops
    // the first, and the empty span in each request below drops the second.
    image.originalData.reset();
    // With the source at hand, gif3 would go to gifOptimize for GIF and jxlPixels for JPEG XL.
    // Here all three targets must fall back to the frame path.
    for (const ImageFormat target : {ImageFormat::gif, ImageFormat::png, ImageFormat::jxl}) {
        // The chosen path is checked apart from the throw, since an exception alone would not show
        // that the frame encoder was the one refusing.
        EXPECT_EQ(ImageCodec::encodePath(image, requestFor(target, resizeOf(false), {})), ImageCodec::EncodePath::frame);
        EXPECT_THROW(ImageCodec::encode(image, requestFor(target, resizeOf(false), {})), CodecError);
    }
}

}  // namespace
}  // namespace mirelo
