// JXLCodec: decoding into bitmaps and transcoding with the resize geometry in displayed orientation.
#include "JxlTestFiles.h"
#include "mirelo/codecs/JXLCodec.h"

#include <gtest/gtest.h>

namespace mirelo {
namespace {

using testing::jxl::RawSource;
using testing::jxl::rawDecode;
using testing::jxl::rawEncode;

// Returns the kind so that a single EXPECT_EQ can check it. If nothing is thrown, the recorded
// failure fails the test whatever kind the caller expected.
CodecError::Kind errorKind(const std::function<void()>& work) {
    try {
        work();
    } catch (const CodecError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no CodecError";
    return CodecError::Kind::unsupportedFormat;
}

// Any rule other than the default sends encode down the resizing path. The 50 does not set the
// size in these tests: the geometry callback does, as the unchanged-size test shows with the same
// rule.
ResizeSpec scaled() {
    ResizeSpec rule;
    rule.mode = ResizeMode::scale;
    rule.value = 50;
    return rule;
}

TEST(JXLCodec, DecodeGivesFirstFrameOrientationAndSource) {
    RawSource source;
    source.width = 30;
    source.height = 40;
    source.orientation = 6;
    // Two frames, so that the frame count of 2 can be told apart from the single bitmap that
    // decode returns.
    source.frames = {{10, ""}, {10, ""}};
    const ByteString data = rawEncode(source);
    const DecodedImage image = JXLCodec::decode(data);
    EXPECT_EQ(image.format, ImageFormat::jxl);
    EXPECT_EQ(image.frameCount, 2);
    EXPECT_EQ(image.orientation(), 6);
    EXPECT_EQ(image.image.width(), 30);  // stored orientation
    EXPECT_EQ(image.image.height(), 40);
    EXPECT_EQ(image.originalData, data);
    EXPECT_EQ(image.image.colorSpace().model(), ColorSpace::Model::rgb);
    // Cut off after 20 bytes, and then empty: both are reported as bad input, not as an encoding
    // failure.
    EXPECT_EQ(errorKind([&] { JXLCodec::decode(ByteString(data.begin(), data.begin() + 20)); }),
              CodecError::Kind::invalidInput);
    EXPECT_EQ(errorKind([] { JXLCodec::decode({}); }), CodecError::Kind::invalidInput);
}

TEST(JXLCodec, ResizedTranscodeWorksInStoredOrientation) {
    RawSource source;
    source.width = 30;
    source.height = 40;
    source.orientation = 6;
    std::int64_t askedWidth = 0, askedHeight = 0;
    // Works in displayed orientation for both the size it receives and the canvas it returns.
    // Stored 30 × 40 with orientation 6 is asked about as 40 × 30, and the answer 20 × 15 has to
    // be swapped back to 15 × 20 for the stored pixels.
    const JXLGeometry half = [&](std::int64_t w, std::int64_t h) {
        askedWidth = w;
        askedHeight = h;
        return JXLCanvas{w / 2, h / 2, Rect{0, 0, double(w / 2), double(h / 2)}};
    };
    const ByteString out = JXLCodec::encode(rawEncode(source), Quality::balanced, false, scaled(), half);
    EXPECT_EQ(askedWidth, 40);  // displayed size
    EXPECT_EQ(askedHeight, 30);
    const auto decoded = rawDecode(out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->info.xsize, 15u);
    EXPECT_EQ(decoded->info.ysize, 20u);
    // The tag survives because the pixels were resized without being turned; dropping it would
    // show the image on its side.
    EXPECT_EQ(decoded->info.orientation, JXL_ORIENT_ROTATE_90_CW);
}

TEST(JXLCodec, UnchangedGeometryKeepsSizeAndTheSmallerFile) {
    RawSource source;
    // A lossy source is what makes the lossless output at the highest level the larger of the two
    // files.
    source.lossless = false;
    const ByteString data = rawEncode(source);
    const JXLGeometry same = [](std::int64_t w, std::int64_t h) { return JXLCanvas{w, h, Rect{0, 0, double(w), double(h)}}; };
    // Lossless re-encoding of a small lossy file only grows it: with metadata kept the input returns.
    EXPECT_EQ(JXLCodec::encode(data, Quality::highest, true, scaled(), same), data);
}

TEST(JXLCodec, ErrorsFollowTheStepThatFailed) {
    const ByteString garbage(64, 0x42);
    // Throws a kind of its own, so the kind that arrives tells whether the geometry step was
    // reached.
    const JXLGeometry never = [](std::int64_t, std::int64_t) -> JXLCanvas { throw CodecError::invalidSize(); };
    // Original size: nothing is decoded on this side, so libjxl's refusal is an encoding failure.
    EXPECT_EQ(errorKind([&] { JXLCodec::encode(garbage, Quality::balanced, false, ResizeSpec{}, never); }),
              CodecError::Kind::encodingFailed);
    // Resizing needs the size first, so the garbage already fails in decoding and the callback is
    // not reached.
    EXPECT_EQ(errorKind([&] { JXLCodec::encode(garbage, Quality::balanced, false, scaled(), never); }),
              CodecError::Kind::invalidInput);
    // A valid file gets as far as the callback, whose error must pass through without being
    // renamed.
    EXPECT_EQ(errorKind([&] { JXLCodec::encode(rawEncode(RawSource{}), Quality::balanced, false, scaled(), never); }),
              CodecError::Kind::invalidSize);
    try {
        JXLCodec::encode(garbage, Quality::balanced, false, ResizeSpec{}, never);
    } catch (const CodecError& error) {
        EXPECT_EQ(error.errorDescription(), "Encoding failed: JPEG XL");
    }
}

TEST(JXLCodec, SizesAreBoundByPixelsAlone) {
    // 40,000 × 10 is far within the codec's 67,108,864 pixels, whatever its long side.
    RawSource wide;
    wide.width = 40000;
    wide.height = 10;
    const DecodedImage decoded = JXLCodec::decode(rawEncode(wide));
    EXPECT_EQ(decoded.image.width(), 40000);
    EXPECT_EQ(decoded.image.height(), 10);
    // One pixel row more than 8192 × 8192 is named as too large, from the header alone.
    try {
        // 8192 × 8193 is 67,117,056 pixels, 8,192 over the limit. There is no pixel data behind
        // the header, so the size has to be judged before decoding.
        JXLCodec::decode(testing::jxl::headerOnlyCodestream(8192, 8193));
        ADD_FAILURE() << "decoded";
    } catch (const CodecError& error) {
        EXPECT_EQ(error.kind(), CodecError::Kind::tooLarge);
        EXPECT_EQ(error.errorDescription(), "The image is too large: 8192 \u00D7 8193 pixels.");
    }
    // Exactly at the limit the size check passes, and the missing pixel data is then the error.
    // Together the two cases pin the limit as inclusive.
    EXPECT_EQ(errorKind([] { JXLCodec::decode(testing::jxl::headerOnlyCodestream(8192, 8192)); }),
              CodecError::Kind::invalidInput);
}

}  // namespace
}  // namespace mirelo
