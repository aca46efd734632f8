// DocumentCodec.encode on made-up GIF, APNG and TIFF sources: routes, timing, pages and the size rules.
#include "mirelo/codecs/DocumentCodec.h"

#include "DocumentFixtures.h"
#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/codecs/PNGWriter.h"
#include "mirelo/imaging/ImageSource.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>

namespace mirelo {
namespace {

using testing::FixtureFrame;

// Three plain colours with one channel at 200 in each, so reading that channel tells which frame
// came out at a position. The last number is the delay in hundredths of a second: 0.05, 0.2 and
// 0.5 s. The TIFF tests use the same list for their pages.
const std::vector<FixtureFrame> threeFrames{{200, 30, 30, 5}, {30, 200, 30, 20}, {30, 30, 200, 50}};

ResizeSpec original() { return ResizeSpec{ResizeMode::original, 100, std::nullopt, std::nullopt}; }
// Takes 24 × 16 to 12 × 8 and 40 × 20 to 20 × 10.
ResizeSpec half() { return ResizeSpec{ResizeMode::scale, 50, std::nullopt, std::nullopt}; }

// Decodes the source first and hands both the result and the bytes on. A source that does not
// decode therefore throws before DocumentCodec is reached, which is why the tests with broken
// bytes call DocumentCodec themselves. Highest quality keeps the colour tolerances small, and the
// default flag is never cancelled.
ByteString encode(const ByteString& source, ImageFormat target, const ResizeSpec& resize, bool keepMetadata,
                  const CancellationFlag& flag = CancellationFlag()) {
    const DecodedImage image = ImageCodec::decode(source);
    return DocumentCodec::encode(image, source, target, resize, ResizeFit::contain, false, Quality::highest,
                                 keepMetadata, flag);
}

// Turns an output that cannot be opened into an exception, which ends the test at once instead of
// letting it read from an empty optional.
ImageSource open(const ByteString& data) {
    auto source = ImageSource::create(data);
    if (!source) throw std::runtime_error("output does not open");
    return std::move(*source);
}

// Gives the delay in seconds. It reads the unclamped value, so short delays such as 0.04 s are
// compared as stored. The frame must have a delay in the named group, as the optional is read
// without a check.
double delayOf(const ImageSource& source, std::int64_t frame, std::string_view group) {
    return *numberAt(subDictionary(source.properties(frame), group), property::unclampedDelayTime);
}

// The loop count belongs to the file and not to a frame, so it comes from the file's properties.
// The same key serves both the PNG and the GIF group; without a count the result is nullopt.
std::optional<double> loopOf(const ImageSource& source, std::string_view group) {
    return numberAt(subDictionary(source.fileProperties(), group), property::apngLoopCount);
}

// Hands the error back so that a test can check its kind and text. Other exceptions pass through,
// and a run that throws nothing is turned into a failure here.
CodecError codecErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const CodecError& error) {
        return error;
    }
    throw std::runtime_error("no CodecError was thrown");
}

TEST(DocumentCodec, GIFToAPNGCarriesDelaysAndLoopCount) {
    struct Case {
        std::optional<int> gifLoop;
        double apngLoop;
    };
    // Zero means endless in both formats. A GIF without a loop count plays once, which APNG has to
    // state as 1; carrying it over as 0 would make it endless.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{std::nullopt, 1}}) {
        const ByteString gif = testing::makeGIF(24, 16, threeFrames, c.gifLoop);
        const ByteString out = encode(gif, ImageFormat::apng, original(), false);
        // A still PNG would open just as well, so the animation is checked before the frames are
        // counted.
        ASSERT_TRUE(PNGChunks::hasAnimation(out));
        const ImageSource result = open(out);
        ASSERT_EQ(result.count(), 3);
        // Hundredths become seconds here: the first delay of 5 is expected as 0.05.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(delayOf(result, i, property::pngDictionary), threeFrames[i].delayHundredths / 100.0, 1e-9);
        EXPECT_EQ(loopOf(result, property::pngDictionary), c.apngLoop);
        EXPECT_NEAR(result.image(1).row(8)[1], 200, 2);  // the second frame's green
    }
}

// The way back, with delays of its own; 4 hundredths is a short one that must not be raised on the
// way.
TEST(DocumentCodec, APNGToGIFCarriesDelaysAndLoopCount) {
    const std::vector<FixtureFrame> frames{{200, 30, 30, 10}, {30, 200, 30, 25}, {30, 30, 200, 4}};
    for (int playCount : {0, 2}) {
        const ByteString apng = testing::makeAPNG(24, 16, frames, playCount);
        const ByteString out = encode(apng, ImageFormat::gif, original(), false);
        const ImageSource result = open(out);
        // Confirms that the output really is a GIF before its GIF properties are read.
        ASSERT_EQ(result.type(), "com.compuserve.gif");
        ASSERT_EQ(result.count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(delayOf(result, i, property::gifDictionary), frames[i].delayHundredths / 100.0, 1e-9);
        // Both counts mean the same in the two formats, so they are carried over unchanged.
        EXPECT_EQ(loopOf(result, property::gifDictionary), playCount);
        // The tolerance is 8 here and 2 in the other direction, because a GIF colour has to come
        // from a palette.
        EXPECT_NEAR(result.image(2).row(8)[2], 200, 8);  // the third frame's blue, through the palette
    }
}

TEST(DocumentCodec, ThreePageTIFFResizedKeepsItsPagesWithLZW) {
    const ByteString tiff = testing::makeTIFF(40, 20, threeFrames, COMPRESSION_NONE);
    const ByteString out = encode(tiff, ImageFormat::tiff, half(), false);
    const ImageSource result = open(out);
    ASSERT_EQ(result.count(), 3);
    for (int i = 0; i < 3; ++i) {
        const Bitmap page = result.image(i);
        EXPECT_EQ(page.width(), 20);
        EXPECT_EQ(page.height(), 10);
        // TIFF's number for LZW is 5. The source pages are uncompressed, so this value can only
        // come from the writer.
        EXPECT_EQ(numberAt(subDictionary(result.properties(i), property::tiffDictionary), property::tiffCompression),
                  5.0);
    }
    // The last page still has its blue, so the pages were neither repeated nor put in another
    // order.
    EXPECT_NEAR(result.image(2).row(6)[2], 200, 3);
}

// Grey pages stay grey at their own depth, sample for sample; a 16-bit page cut to 8 bits would change them.
TEST(DocumentCodec, GreyTIFFPagesKeepTheirDepthAndModel) {
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        const ByteString tiff = testing::makeGreyTIFF(40, 30, 3, bits);
        const ByteString out = encode(tiff, ImageFormat::tiff, original(), false);
        // If the source bytes came back as they were, the comparison below would hold without any
        // page having been written.
        ASSERT_NE(out, tiff);
        // Both files are read as stored, not through the decoder, since a conversion there could
        // hide a change of depth or model.
        const auto source = testing::storedPages(tiff);
        const auto written = testing::storedPages(out);
        ASSERT_EQ(written.size(), 3u);
        for (std::size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i].bits, bits);
            EXPECT_EQ(written[i].samplesPerPixel, 1);
            EXPECT_EQ(written[i].photometric, PHOTOMETRIC_MINISBLACK);
            // The samples are compared exactly: both compression and the unresized route have to
            // be lossless for grey pages.
            EXPECT_EQ(written[i].samples, source[i].samples) << "page " << i;
        }
    }
}

TEST(DocumentCodec, GIFStaysGIFUnresizedAndResized) {
    const ByteString gif = testing::makeGIF(24, 16, threeFrames, 0);
    const ByteString same = encode(gif, ImageFormat::gif, original(), false);
    const ByteString halved = encode(gif, ImageFormat::gif, half(), false);
    // The timing checks are the same for both outputs, as resizing may change the pixels but not
    // delays or loop count.
    for (const ByteString* out : {&same, &halved}) {
        const ImageSource result = open(*out);
        ASSERT_EQ(result.count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(delayOf(result, i, property::gifDictionary), threeFrames[i].delayHundredths / 100.0, 1e-9);
        EXPECT_EQ(loopOf(result, property::gifDictionary), 0);
    }
    // Without these sizes an output that ignored the resize would pass the loop above.
    EXPECT_EQ(open(same).image(0).width(), 24);
    EXPECT_EQ(open(halved).image(0).width(), 12);
    EXPECT_EQ(open(halved).image(0).height(), 8);
}

TEST(DocumentCodec, SourceComesBackWhenTheRewriteIsNotSmaller) {
    // GIF kept unresized with metadata: an already optimised file gains nothing the second time.
    const ByteString gif = encode(testing::makeGIF(24, 16, threeFrames, 0), ImageFormat::gif, original(), false);
    const ByteString again = encode(gif, ImageFormat::gif, original(), true);
    // Which of the two results comes back is left open; what must hold is that a differing output
    // is smaller than what went in.
    EXPECT_TRUE(again == gif || again.size() < gif.size());

    // TIFF to TIFF: a Deflate-compressed source beats the LZW rewrite, so it is returned as it is...
    const ByteString tiff = testing::makeTIFF(64, 64, threeFrames, COMPRESSION_ADOBE_DEFLATE);
    // The third argument asks for no resizing and the last one keeps the metadata; the source can
    // stand in for the output only when both hold.
    const ByteString kept = encode(tiff, ImageFormat::tiff, original(), true);
    EXPECT_EQ(kept, tiff);
    // ...but only with metadata kept; otherwise the rewrite stands.
    const ByteString rewritten = encode(tiff, ImageFormat::tiff, original(), false);
    // The rewrite must differ from the source even if it is larger, as returning the source would
    // also return its metadata.
    EXPECT_NE(rewritten, tiff);
    EXPECT_EQ(open(rewritten).count(), 3);
}

TEST(DocumentCodec, APNGKeptUnresizedIsOnlyOptimised) {
    const ByteString apng = testing::makeAPNG(24, 16, threeFrames, 4);
    const ByteString out = encode(apng, ImageFormat::apng, original(), false);
    // Equal size is allowed, for a file that has nothing left to gain.
    EXPECT_LE(out.size(), apng.size());
    const ImageSource result = open(out);
    EXPECT_EQ(result.count(), 3);
    // The play count of 4 and the three frames must survive the optimising.
    EXPECT_EQ(loopOf(result, property::pngDictionary), 4);
}

TEST(DocumentCodec, AnimatedSourceToStillOnlyFormatNeedsAnimationOutput) {
    const ByteString gif = testing::makeGIF(24, 16, threeFrames, 0);
    const ByteString tiff = testing::makeTIFF(24, 16, threeFrames, COMPRESSION_NONE);
    // The pages of a TIFF count as frames just as those of a GIF do, so both sources are refused
    // instead of quietly losing all but the first.
    for (const ByteString* source : {&gif, &tiff})
        for (ImageFormat target : {ImageFormat::jpeg, ImageFormat::png, ImageFormat::webp, ImageFormat::avif,
                                   ImageFormat::heic}) {
            const CodecError error = codecErrorOf([&] { encode(*source, target, original(), false); });
            // HEIC is expected to give this error too, with no question whether the system can
            // write it, so the frame check has to come before the search for an encoder.
            EXPECT_EQ(error.kind(), CodecError::Kind::unsupportedFrames) << rawValue(target);
            EXPECT_EQ(error.errorDescription(), "animation_output_required");
        }
}

// The source is a plain still, so the refusal comes from the target format and not from the number
// of frames. The text is compared in full, as callers get to see it.
TEST(DocumentCodec, RasterSourceToSVGIsRefused) {
    Bitmap pixel(2, 2, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    const ByteString png = pngwrite::writePNG(pixel, {});
    const CodecError error = codecErrorOf([&] { encode(png, ImageFormat::svg, original(), false); });
    EXPECT_EQ(error.kind(), CodecError::Kind::unsupportedFormat);
    EXPECT_EQ(error.errorDescription(), "No encoder available for SVG on this system");
}

// The counterpart to the refusal above: formats that can hold several frames also accept a single
// one, and the width of 6 shows that it was not resized.
TEST(DocumentCodec, StillSourceBecomesAOneFrameAnimation) {
    Bitmap pixel(6, 4, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    const ByteString png = pngwrite::writePNG(pixel, {});
    for (ImageFormat target : {ImageFormat::apng, ImageFormat::gif, ImageFormat::tiff}) {
        const ImageSource result = open(encode(png, target, original(), false));
        EXPECT_EQ(result.count(), 1) << rawValue(target);
        EXPECT_EQ(result.image(0).width(), 6);
    }
}

TEST(DocumentCodec, ManyColouredFrameGetsAClosePaletteAndKeepsItsTransparency) {
    // Red and green step with x and y, so the 56 opaque columns and 64 rows give 3584 different
    // colours, far more than the 256 a GIF palette can hold. The first 8 columns rely on a new
    // bitmap starting out as zeros.
    Bitmap frame(64, 64, PixelLayout::rgba8Premultiplied, ColorSpace::sRGB());
    for (std::int64_t y = 0; y < 64; ++y)
        for (std::int64_t x = 0; x < 64; ++x) {
            std::uint8_t* p = frame.row(y) + x * 4;
            if (x < 8) continue;  // a transparent band
            p[0] = std::uint8_t(x * 4);
            p[1] = std::uint8_t(y * 4);
            p[2] = std::uint8_t(255 - x * 2);
            p[3] = 255;
        }
    const ByteString png = pngwrite::writePNG(frame, {});
    const Bitmap result = open(encode(png, ImageFormat::gif, original(), false)).image(0);
    double error = 0;
    for (std::int64_t y = 0; y < 64; ++y)
        for (std::int64_t x = 0; x < 64; ++x) {
            const std::uint8_t* got = result.row(y) + x * 4;
            const std::uint8_t* want = frame.row(y) + x * 4;
            // Transparency is checked exactly, since GIF alpha is either on or off. The colour
            // under it does not matter and stays out of the error sum.
            if (x < 8) {
                EXPECT_EQ(got[3], 0) << x << "," << y;
                continue;
            }
            for (int c = 0; c < 3; ++c) error += std::abs(int(got[c]) - int(want[c]));
        }
    // The mean is taken over the opaque samples only, 56 × 64 × 3 = 10752 of them, so the
    // transparent band cannot make the result look better than it is.
    EXPECT_LT(error / (56 * 64 * 3), 6.0);
}

// The flag is set before the call and must end it with CancellationError, a type of its own, so
// that a stop on request is not taken for a bad file. The decoding in the helper does not look at
// the flag.
TEST(DocumentCodec, CancelledFlagStopsBeforeTheFirstFrame) {
    const ByteString gif = testing::makeGIF(24, 16, threeFrames, 0);
    CancellationFlag flag;
    flag.cancel();
    EXPECT_THROW(encode(gif, ImageFormat::gif, half(), false, flag), CancellationError);
}

TEST(DocumentCodec, BrokenSourceIsInvalidInput) {
    ByteString gif = testing::makeGIF(24, 16, threeFrames, 0);
    // The decoded image is good and only the bytes handed over are junk, so the error shows that
    // this route reads the source again and checks it.
    const DecodedImage image = ImageCodec::decode(gif);
    const ByteString junk(64, 0x11);
    const CodecError error = codecErrorOf([&] {
        DocumentCodec::encode(image, junk, ImageFormat::gif, half(), ResizeFit::contain, false, Quality::balanced,
                              false, CancellationFlag());
    });
    EXPECT_EQ(error.kind(), CodecError::Kind::invalidInput);
}

TEST(DocumentCodec, TruncatedSourcesFailCleanly) {
    const ByteString gif = testing::makeGIF(24, 16, threeFrames, 0);
    const ByteString apng = testing::makeAPNG(24, 16, threeFrames, 0);
    const ByteString tiff = testing::makeTIFF(24, 16, threeFrames, COMPRESSION_LZW);
    for (const ByteString* source : {&gif, &apng, &tiff}) {
        const DecodedImage image = ImageCodec::decode(*source);
        // The cuts reach from a few header bytes to a file lacking just its last three, which
        // tests both the opening and the reading of later frames or pages.
        for (std::size_t cut : {std::size_t(9), std::size_t(40), source->size() / 2, source->size() - 3}) {
            // The span only points into the source, which stays alive for the whole loop; no bytes
            // are copied.
            const std::span<const std::uint8_t> part(source->data(), cut);
            for (ImageFormat target : {ImageFormat::gif, ImageFormat::apng, ImageFormat::tiff})
                for (const ResizeSpec& resize : {original(), half()}) {
                    SCOPED_TRACE(::testing::Message() << "cut " << cut << " of " << source->size() << " into "
                                                      << rawValue(target));
                    // Hides the helper of the same name on purpose within this scope: the helper
                    // would decode the cut bytes first and throw before DocumentCodec is tested.
                    const auto encode = [&] {
                        return DocumentCodec::encode(image, part, target, resize, ResizeFit::contain, false,
                                                     Quality::balanced, false, CancellationFlag());
                    };
                    // An unresized APNG is written from the decoded frames alone, so it loses nothing;
                    // every other route reads the cut bytes and must refuse them.
                    if (source == &apng && target == ImageFormat::apng && resize.mode == ResizeMode::original) {
                        // Both outcomes are accepted, a complete animation or a CodecError. An
                        // output with fewer frames than the source fails, as does any other kind
                        // of exception.
                        try {
                            EXPECT_EQ(ImageCodec::decode(encode()).frameCount, image.frameCount);
                        } catch (const CodecError&) {
                        }
                    } else {
                        EXPECT_THROW(encode(), CodecError);
                    }
                }
        }
    }
}

}  // namespace
}  // namespace mirelo
