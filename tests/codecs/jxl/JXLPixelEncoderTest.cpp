// JXLPixelEncoder: lossless exactness, animation timing from a GIF, metadata, alpha and cancellation.
#include "JXLFrameTiming.h"
#include "JxlTestFiles.h"
#include "mirelo/codecs/JXLCodec.h"
#include "mirelo/codecs/JXLPixelEncoder.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/ImageProcessor.h"
#include "mirelo/imaging/Normalize.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace mirelo {
namespace {

using testing::jxl::Box;
using testing::jxl::parseBoxes;
using testing::jxl::rawDecode;

Bitmap pattern(std::int64_t w, std::int64_t h, PixelLayout layout = PixelLayout::rgba8Premultiplied) {
    Bitmap bitmap(w, h, layout, ColorSpace::sRGB());
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint8_t* p = bitmap.row(y) + x * 4;
            // Runs from 40 to at most 239, so with an alpha layout no pixel written here is fully
            // opaque. The alpha tests depend on that.
            const std::uint8_t a = layout == PixelLayout::rgbx8 ? 255 : static_cast<std::uint8_t>(40 + x * 200 / w);
            // Scaled by alpha to keep the data validly premultiplied, with no channel above its
            // alpha. For w = 8 and x = 4, alpha is 140 and red is 127 × 140 / 255 = 69.
            p[0] = static_cast<std::uint8_t>((x * 255 / w) * a / 255);
            p[1] = static_cast<std::uint8_t>((y * 255 / h) * a / 255);
            p[2] = static_cast<std::uint8_t>(((x + y) * 3 % 256) * a / 255);
            p[3] = a;
        }
    return bitmap;
}

DecodedImage still(Bitmap bitmap, PropertyMap properties = {}) {
    return DecodedImage{std::move(bitmap), std::move(properties), ImageFormat::png, 1, std::nullopt};
}

// The resizer that does not scale: it only applies the orientation, so a 12 × 8 frame with
// orientation 6 becomes 8 × 12.
const JXLFrameResizer upright = [](const DecodedImage& frame) { return normalizedImage(frame).image; };

// Runs the encoder with a flag that nobody cancels. Animated sources must also pass their file
// bytes in data, since the bitmap holds the first frame only.
ByteString encode(const DecodedImage& image, Quality quality, bool keepMetadata = false,
                  const JXLFrameResizer& resizer = upright, ResizeFit fit = ResizeFit::cover,
                  std::span<const std::uint8_t> data = {}) {
    CancellationFlag flag;
    return JXLPixelEncoder::encode(image, data, quality, keepMetadata, ResizeSpec{}, fit, resizer, flag);
}

// giflib's write callback. It has to return the number of bytes taken, as giflib treats any other
// count as a write error.
int appendToVector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<ByteString*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// An 8x8 GIF whose frames have the given delays in centiseconds, looping `loops` times.
ByteString makeGIF(const std::vector<int>& delays, int loops) {
    ByteString out;
    int error = 0;
    // giflib keeps the pointer to out as its user data and writes through it until the file is
    // closed, so out must outlive gif.
    GifFileType* gif = EGifOpen(&out, appendToVector, &error);
    GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // The colour count must be a power of two; 4 colours match the 2 bits given in the screen
    // descriptor.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Selects GIF89a, the version that has the extension blocks used for looping and delays.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 8, 8, 2, 0, map);
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    // Sub-block id 1, then the loop count as two bytes, low byte first: 3 becomes 1, 3, 0.
    const unsigned char loop[3] = {1, static_cast<unsigned char>(loops & 0xff), static_cast<unsigned char>(loops >> 8)};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    for (std::size_t f = 0; f < delays.size(); ++f) {
        // The delay is in centiseconds. A graphics control block applies to the image that follows
        // it, so it has to be written before the image descriptor.
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, delays[f], NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        EGifPutImageDesc(gif, 0, 0, 8, 8, false, nullptr);
        for (int y = 0; y < 8; ++y) {
            GifPixelType line[8];
            // Adding f shifts the diagonal stripes by one pixel per frame, so neighbouring frames
            // differ. The remainder keeps each index inside the 4-colour map.
            for (int x = 0; x < 8; ++x) line[x] = static_cast<GifPixelType>((x + y + f) % 4);
            EGifPutLine(gif, line, 8);
        }
    }
    // Closing writes the GIF trailer, so out is complete only after this call. The colour map is
    // still ours to free, because giflib made its own copy for the screen descriptor.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

TEST(JXLPixelEncoder, HighestIsPixelExactThroughTheDecoder) {
    const Bitmap source = pattern(24, 16);
    const DecodedImage decoded = JXLCodec::decode(encode(still(pattern(24, 16)), Quality::highest));
    ASSERT_EQ(decoded.image.width(), 24);
    // Exact equality over all four bytes of each pixel, so translucent colour and alpha must both
    // survive encoding and decoding without rounding.
    for (std::int64_t y = 0; y < 16; ++y)
        for (std::int64_t x = 0; x < 24 * 4; ++x) ASSERT_EQ(decoded.image.row(y)[x], source.row(y)[x]) << x << "," << y;
}

TEST(JXLPixelEncoder, AnimatedGIFKeepsDelaysAndLoopCount) {
    const ByteString gif = makeGIF({5, 0, 10}, 3);
    // The bitmap stands for the first frame, and the frame count of 3 agrees with the GIF, whose
    // bytes provide the frames and their timing.
    const DecodedImage first{pattern(8, 8), {}, ImageFormat::gif, 3, gif};
    const auto decoded = rawDecode(encode(first, Quality::compact, false, upright, ResizeFit::cover, gif));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->info.have_animation);
    // At 1000 ticks per second one tick is a millisecond, so delays of 5 and 10 centiseconds
    // become 50 and 100.
    EXPECT_EQ(decoded->info.animation.tps_numerator, 1000u);
    EXPECT_EQ(decoded->info.animation.num_loops, 3u);
    ASSERT_EQ(decoded->frames.size(), 3u);
    EXPECT_EQ(decoded->frames[0].header.duration, 50u);
    EXPECT_EQ(decoded->frames[1].header.duration, 1u);  // an unclamped 0 is the 1 ms minimum
    EXPECT_EQ(decoded->frames[2].header.duration, 100u);
}

TEST(JXLPixelEncoder, DelayAndLoopRules) {
    // Nests the keys under a format's dictionary, the way image properties carry them.
    auto group = [](std::string_view name, PropertyMap keys) {
        PropertyMap p;
        p[std::string(name)] = std::move(keys);
        return p;
    };
    // With both delays present the unclamped one wins: 0.02 s gives 20 ms, not 100.
    PropertyMap unclamped{{std::string(property::unclampedDelayTime), 0.02}, {std::string(property::delayTime), 0.1}};
    EXPECT_EQ(jxl::delayMilliseconds(jxl::frameDelaySeconds(group(property::gifDictionary, unclamped))), 20u);
    // Without a delay, whether the group is empty or missing, 0.1 s is used.
    EXPECT_EQ(jxl::delayMilliseconds(jxl::frameDelaySeconds(group(property::gifDictionary, {}))), 100u);
    EXPECT_EQ(jxl::delayMilliseconds(jxl::frameDelaySeconds({})), 100u);
    PropertyMap apng{{std::string(property::apngDelayTime), 0.04}};
    EXPECT_EQ(jxl::delayMilliseconds(jxl::frameDelaySeconds(group(property::pngDictionary, apng))), 40u);
    // 0.4 ms would round to 0, so it is raised to the minimum of one tick.
    EXPECT_EQ(jxl::delayMilliseconds(0.0004), 1u);
    EXPECT_EQ(jxl::delayMilliseconds(0.0025), 3u);  // halves away from zero
    // 1e15 ms does not fit the 32-bit duration and is held at its largest value instead of
    // wrapping.
    EXPECT_EQ(jxl::delayMilliseconds(1e12), 4294967295u);

    // A format without animation plays once. For a GIF with no loop count, or a negative one, the
    // result is 0, which JPEG XL reads as looping forever.
    EXPECT_EQ(jxl::loopCount(ImageFormat::tiff, {}), 1u);
    EXPECT_EQ(jxl::loopCount(ImageFormat::gif, {}), 0u);
    EXPECT_EQ(jxl::loopCount(ImageFormat::gif, group(property::gifDictionary, {{std::string(property::gifLoopCount), std::int64_t{-4}}})), 0u);
    EXPECT_EQ(jxl::loopCount(ImageFormat::apng, group(property::pngDictionary, {{std::string(property::apngLoopCount), std::int64_t{7}}})), 7u);
}

TEST(JXLPixelEncoder, MetadataBoxesOnlyWithKeepMetadataAndProfileAlways) {
    PropertyMap properties;
    // Orientation is set both here and in the TIFF group, as in a decoded photo, so a copy left in
    // either place could turn the upright output again.
    properties[std::string(property::orientation)] = std::int64_t{6};
    PropertyMap tiff{{std::string(property::tiffOrientation), std::int64_t{6}}, {"Make", "Mirelo Test"}};
    properties[std::string(property::tiffDictionary)] = tiff;
    const DecodedImage image = still(pattern(12, 8), properties);

    // The pointer leads into a static vector that the next call replaces, so a result must be used
    // up before hasBox is called again.
    auto hasBox = [](const ByteString& file, const std::string& type) -> const Box* {
        static std::vector<Box> boxes;
        boxes = parseBoxes(file);
        for (const Box& box : boxes)
            if (box.type == type) return &box;
        return nullptr;
    };
    const ByteString bare = encode(image, Quality::balanced, false);
    EXPECT_FALSE(hasBox(bare, "Exif"));
    // Box types are four characters long, so the trailing space is part of the name.
    EXPECT_FALSE(hasBox(bare, "xml "));
    const auto bareDecoded = rawDecode(bare);
    ASSERT_TRUE(bareDecoded);
    // The profile is present even without metadata, since the pixel values depend on it for their
    // meaning.
    EXPECT_FALSE(bareDecoded->icc.empty());
    EXPECT_EQ(bareDecoded->info.xsize, 8u);  // upright
    EXPECT_EQ(bareDecoded->info.orientation, JXL_ORIENT_IDENTITY);

    const ByteString kept = encode(image, Quality::balanced, true);
    const Box* exif = hasBox(kept, "Exif");
    ASSERT_TRUE(exif);
    // Skips the box header of 4 size bytes and 4 type bytes. Copying here also frees the code from
    // the shared vector before the next hasBox call.
    const ByteString payload(exif->bytes.begin() + 8, exif->bytes.end());
    ASSERT_GT(payload.size(), 8u);
    // An Exif box starts with a four-byte offset to the TIFF header, here 0, and "II" marks that
    // header as little-endian.
    EXPECT_EQ(ByteString(payload.begin(), payload.begin() + 6), (ByteString{0, 0, 0, 0, 'I', 'I'}));
    EXPECT_TRUE(hasBox(kept, "xml "));
}

TEST(JXLPixelEncoder, ResizedOutputsCarryTheirOwnExifPixelSize) {
    PropertyMap properties;
    // These sizes describe the source and become wrong once the output is halved.
    properties[std::string(property::exifDictionary)] =
        PropertyMap{{std::string(property::exifPixelXDimension), std::int64_t{12}},
                    {std::string(property::exifPixelYDimension), std::int64_t{8}},
                    {"DateTimeOriginal", "2024:05:01 10:00:00"}};
    const DecodedImage image = still(pattern(12, 8), properties);
    ResizeSpec rule;
    rule.mode = ResizeMode::scale;
    rule.value = 50;
    const JXLFrameResizer half = [&rule](const DecodedImage& frame) {
        return ImageProcessor::resize(frame, rule, ResizeFit::contain, false).image.image;
    };
    CancellationFlag flag;
    const ByteString kept =
        JXLPixelEncoder::encode(image, {}, Quality::balanced, true, rule, ResizeFit::contain, half, flag);
    const Box* exif = nullptr;
    // Kept in a named variable because exif points into it and is used until the end of the test.
    const std::vector<Box> boxes = parseBoxes(kept);
    for (const Box& box : boxes)
        if (box.type == "Exif") exif = &box;
    ASSERT_TRUE(exif);
    // The box: its 8-byte header, four zero bytes, then the TIFF-structured block.
    const PropertyMap read = exif::read(std::span(exif->bytes).subspan(12));
    const PropertyMap group = subDictionary(read, property::exifDictionary);
    // Half of 12 × 8: the sizes come from the encoded pixels, not from the copied source tags.
    EXPECT_EQ(numberAt(group, property::exifPixelXDimension), 6.0);
    EXPECT_EQ(numberAt(group, property::exifPixelYDimension), 4.0);
}

// The pattern's pixels made fully opaque, in a layout that still has an alpha channel.
Bitmap opaquePattern(std::int64_t w, std::int64_t h, PixelLayout layout = PixelLayout::rgba8Premultiplied) {
    // The rgbx8 pattern has 255 in every fourth byte, and the conversion then adds a real alpha
    // channel without making a pixel translucent.
    Bitmap bitmap = pattern(w, h, PixelLayout::rgbx8);
    return converted(bitmap, layout, bitmap.colorSpace());
}

TEST(JXLPixelEncoder, AlphaOnlyWhenAPixelIsNotOpaque) {
    // Reads the alpha depth from the file's own header, 0 meaning no alpha channel at all.
    auto alphaBits = [](const ByteString& file) { return rawDecode(file)->info.alpha_bits; };
    EXPECT_EQ(alphaBits(encode(still(pattern(8, 8, PixelLayout::rgbx8)), Quality::balanced)), 0u);
    EXPECT_EQ(alphaBits(encode(still(pattern(8, 8)), Quality::balanced)), 8u);
    // Decoded PNG, TIFF and GIF sources arrive with an alpha channel even when every pixel is opaque.
    EXPECT_EQ(alphaBits(encode(still(opaquePattern(8, 8)), Quality::balanced)), 0u);
    EXPECT_EQ(alphaBits(encode(still(opaquePattern(8, 8, PixelLayout::rgba16Premultiplied)), Quality::highest)), 0u);

    // Letterboxing: margins left transparent by the resizer need alpha; a fit that leaves none does not.
    CancellationFlag flag;
    ResizeSpec box;
    box.mode = ResizeMode::dimensions;
    const JXLFrameResizer letterbox = [](const DecodedImage& frame) {
        // Four pixels wider than the frame and left unpainted at the sides, relying on a new
        // bitmap being transparent.
        Bitmap canvas(frame.image.width() + 4, frame.image.height(), PixelLayout::rgba8Premultiplied,
                      frame.image.colorSpace());
        const Bitmap drawn = converted(frame.image, PixelLayout::rgba8Premultiplied, frame.image.colorSpace());
        for (std::int64_t y = 0; y < drawn.height(); ++y)
            std::memcpy(canvas.row(y) + 8, drawn.row(y), static_cast<std::size_t>(drawn.width()) * 4);
        return canvas;
    };
    // The source has no transparency, so the two results below differ only through what the
    // resizer returns.
    const DecodedImage opaque = still(pattern(8, 8, PixelLayout::rgbx8));
    EXPECT_EQ(alphaBits(JXLPixelEncoder::encode(opaque, {}, Quality::balanced, false, box, ResizeFit::contain,
                                                letterbox, flag)),
              8u);
    EXPECT_EQ(alphaBits(JXLPixelEncoder::encode(opaque, {}, Quality::balanced, false, box, ResizeFit::contain,
                                                upright, flag)),
              0u);
    // A 16-bit source keeps 16 bits per sample even at a lossy level.
    EXPECT_EQ(rawDecode(encode(still(pattern(8, 8, PixelLayout::rgba16Premultiplied)), Quality::balanced))->info.bits_per_sample, 16u);
}

TEST(JXLPixelEncoder, CancellationAndSizeMismatchStopBeforeTheNextFrame) {
    const ByteString gif = makeGIF({5, 5, 5}, 0);
    const DecodedImage first{pattern(8, 8), {}, ImageFormat::gif, 3, gif};
    CancellationFlag flag;
    int resized = 0;
    const JXLFrameResizer cancelling = [&](const DecodedImage& frame) {
        // Cancels while the second of three frames is being resized. The count staying at 2 proves
        // that the flag is looked at again before the third.
        if (++resized == 2) flag.cancel();
        return frame.image;
    };
    EXPECT_THROW(JXLPixelEncoder::encode(first, gif, Quality::balanced, false, ResizeSpec{}, ResizeFit::cover,
                                         cancelling, flag),
                 CancellationError);
    EXPECT_EQ(resized, 2);

    int calls = 0;
    // Gives 8 rows for the first frame and 7 for the second. The frames of one animation must
    // share a size, so the second is refused and the third is not requested.
    const JXLFrameResizer shrinking = [&](const DecodedImage&) { return pattern(8, 8 - calls++); };
    CancellationFlag idle;
    try {
        JXLPixelEncoder::encode(first, gif, Quality::balanced, false, ResizeSpec{}, ResizeFit::cover, shrinking, idle);
        ADD_FAILURE();
    } catch (const CodecError& error) {
        EXPECT_EQ(error.kind(), CodecError::Kind::invalidSize);
    }
    EXPECT_EQ(calls, 2);
    // Data that is no image source fails as invalid input.
    EXPECT_THROW(JXLPixelEncoder::encode(first, ByteString(10, 1), Quality::balanced, false, ResizeSpec{},
                                         ResizeFit::cover, upright, idle),
                 CodecError);
}

}  // namespace
}  // namespace mirelo
