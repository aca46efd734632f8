// The flat WebP encoder: argument checks, the bitstream it returns, and a decode back with libwebp.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ImageDistance.h"
#include "WebpSettings.h"
#include "mirl_webp.h"

namespace mirelo::testing {
namespace {

// Straight-alpha gradients with a little noise; alpha ramps left to right when `withAlpha`.
std::vector<std::uint8_t> photoLike(int width, int height, bool withAlpha) {
    // The cast comes first so the whole product is computed in size_t; 160 by 120 pixels take
    // 76800 bytes.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    // The seed is fixed, so each call with the same size gives the same pixels and two encodes of
    // them can be compared byte for byte.
    std::mt19937 noise(11);
    std::uniform_int_distribution<int> jitter(-6, 6);
    // With the constants below, the channels stay between 34 and 225, so the clamp matters only if
    // a range or the jitter is widened.
    const auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            p[0] = clamp(40 + 180 * x / width + jitter(noise));
            p[1] = clamp(200 - 150 * y / height + jitter(noise));
            p[2] = clamp(90 + 60 * (x + y) / (width + height) + jitter(noise));
            // Dividing by width - 1 lets the last column reach 255: at width 64, x = 63 gives 255
            // and x = 32 gives 129. The ramp therefore needs a width of at least 2.
            p[3] = withAlpha ? static_cast<std::uint8_t>(255 * x / (width - 1)) : 255;
        }
    return pixels;
}

// Lets unique_ptr hand a block back through the library's own free function instead of delete.
struct WebPBlock {
    void operator()(std::uint8_t* p) const { mirl_webp_free(p); }
};

// Any failure comes back as an empty vector, so callers test for emptiness before they read bytes.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& rgba, int width, int height, int level) {
    uint8_t* out = nullptr;
    size_t size = 0;
    const int32_t status = mirl_webp_encode_rgba(rgba.data(), width, height, size_t(width) * 4, level, &out, &size);
    // Ownership is taken before the status is looked at, so the early return releases the block
    // too; the bytes are copied out before it goes.
    const std::unique_ptr<std::uint8_t, WebPBlock> block(out);
    if (status != MIRL_WEBP_OK || out == nullptr) return {};
    return {out, out + size};
}

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// A failed decode gives a null pointer and leaves rgba empty. The byte count can be worked out
// only after the call, which fills in the width and height.
Decoded decode(const std::vector<std::uint8_t>& webp) {
    Decoded d;
    std::uint8_t* pixels = WebPDecodeRGBA(webp.data(), webp.size(), &d.width, &d.height);
    const std::unique_ptr<std::uint8_t, WebPBlock> block(pixels);
    if (pixels) d.rgba.assign(pixels, pixels + std::size_t(d.width) * d.height * 4);
    return d;
}

// There is no bounds check, so at + 4 must lie within the data. In a WebP file offset 0 holds the
// RIFF tag, 8 the form type and 12 the first chunk's code.
std::string fourCC(const std::vector<std::uint8_t>& d, std::size_t at) { return {d.begin() + at, d.begin() + at + 4}; }

TEST(WebpNative, EveryLevelDecodesBackAndHigherLevelsCostMoreBytes) {
    const int w = 160, h = 120;
    const auto pixels = photoLike(w, h, false);
    // Indexed by level directly; entry 0 is a filler because levels start at 1.
    const double tolerance[] = {0, 7.0, 6.0, 5.0, 4.0, 3.0};
    std::size_t previous = 0;
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        const auto webp = encode(pixels, w, h, level);
        ASSERT_GT(webp.size(), 12u);
        EXPECT_EQ(fourCC(webp, 0), "RIFF");
        EXPECT_EQ(fourCC(webp, 8), "WEBP");
        // An opaque image is the simple lossy form.
        EXPECT_EQ(fourCC(webp, 12), "VP8 ");
        // Strictly larger than the level before; level 1 is compared with 0 and so only has to be
        // non-empty.
        EXPECT_GT(webp.size(), previous);
        previous = webp.size();
        const auto decoded = decode(webp);
        ASSERT_EQ(decoded.width, w);
        ASSERT_EQ(decoded.height, h);
        EXPECT_LT(meanAbsoluteDifference(pixels, 4, decoded.rgba, 4, 0, 3), tolerance[level]);
    }
}

// libwebp's own encode at a level's settings, with its helper thread on or off.
std::vector<std::uint8_t> encodeWithThreadLevel(const std::vector<std::uint8_t>& rgba, int width, int height, int level,
                                                int threadLevel) {
    WebPConfig config;
    // The settings pointer is dereferenced unchecked, so the level must be one that has settings.
    if (!native::webp::makeConfig(*native::webp::settingsForLevel(level), config)) return {};
    // Set after makeConfig has filled the struct, so the thread level is the one field that is
    // chosen here.
    config.thread_level = threadLevel;
    WebPPicture picture;
    WebPPictureInit(&picture);
    // This flag and the size have to be in place before the import, which uses them to allocate
    // the picture and choose its pixel format; WebPPictureInit must run earlier still, as it
    // resets the fields.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    std::vector<std::uint8_t> bytes;
    // If either step fails, bytes stays empty and both clean-up calls below still run.
    if (WebPPictureImportRGBA(&picture, rgba.data(), width * 4) && WebPEncode(&config, &picture))
        bytes.assign(writer.mem, writer.mem + writer.size);
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return bytes;
}

// The encoder runs with libwebp's helper thread (analysis and alpha beside the main coding); the
// bytes are the same as without it.
TEST(WebpNative, TheHelperThreadChangesNoByte) {
    const int w = 480, h = 320;
    const auto pixels = photoLike(w, h, true);
    for (const int level : {1, 3, 5}) {
        SCOPED_TRACE(level);
        const auto threaded = encode(pixels, w, h, level);
        // Two failed encodes would both be empty and compare equal, so success is established
        // first.
        ASSERT_FALSE(threaded.empty());
        EXPECT_EQ(encodeWithThreadLevel(pixels, w, h, level, 0), threaded);
    }
}

TEST(WebpNative, AlphaIsLosslessAndColourUnderTransparencyIsKept) {
    const int w = 64, h = 32;
    auto pixels = photoLike(w, h, true);
    // A fully transparent left band of red and blue stripes: the exact setting keeps the colours
    // rather than flattening each transparent block to one value.
    const auto stripeIsRed = [](int x) { return (x / 4) % 2 == 0; };
    // The band is 16 columns wide with stripes of 4: x = 0 to 3 is red, 4 to 7 blue, 8 to 11 red,
    // 12 to 15 blue.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * 4];
            const bool red = stripeIsRed(x);
            p[0] = red ? 255 : 0, p[1] = 0, p[2] = red ? 0 : 255, p[3] = 0;
        }
    const auto webp = encode(pixels, w, h, 3);
    ASSERT_FALSE(webp.empty());
    // Lossy colour with alpha needs the extended container, since the alpha plane travels in a
    // chunk of its own.
    EXPECT_EQ(fourCC(webp, 12), "VP8X");
    const auto decoded = decode(webp);
    ASSERT_EQ(decoded.width, w);
    // Starts at 3 and steps by 4, so just the alpha bytes are compared; i = 7 is pixel 1.
    for (std::size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(decoded.rgba[i], pixels[i]) << "pixel " << i / 4;
    // These are the two inner columns of each stripe. The outer ones are left out because
    // subsampled chroma can bleed across a stripe's edge.
    for (const int x : {1, 2, 5, 6, 9, 10, 13, 14}) {
        SCOPED_TRACE(x);
        const std::uint8_t* p = &decoded.rgba[(std::size_t(h / 2) * w + x) * 4];
        // The colour is lossy, so the test asks which of red and blue dominates and not for exact
        // values.
        EXPECT_EQ(p[0] > p[2], stripeIsRed(x));
    }
}

TEST(WebpNative, HonoursTheStrideAndEncodesSinglePixels) {
    // The stride is 33 * 4 + 12 = 144 bytes, so 12 bytes of filler follow each row of 132.
    const int w = 33, h = 17, stride = w * 4 + 12;
    const auto tight = photoLike(w, h, false);
    std::vector<std::uint8_t> padded(std::size_t(stride) * h, 0x5A);
    for (int y = 0; y < h; ++y) std::memcpy(&padded[std::size_t(y) * stride], &tight[std::size_t(y) * w * 4], w * 4);
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(mirl_webp_encode_rgba(padded.data(), w, h, stride, 4, &out, &size), MIRL_WEBP_OK);
    const std::unique_ptr<std::uint8_t, WebPBlock> block(out);
    ASSERT_GT(size, 0u);
    // Equal bytes show that the filler was never taken for pixels: a reader that ignored the
    // stride would start row 1 twelve bytes early.
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + size), encode(tight, w, h, 4));

    const std::vector<std::uint8_t> one{10, 200, 30, 255};
    const auto decoded = decode(encode(one, 1, 1, 5));
    EXPECT_EQ(decoded.width, 1);
    EXPECT_EQ(decoded.height, 1);
}

TEST(WebpNative, BadArgumentsAreRefusedWithANullResult) {
    const std::vector<std::uint8_t> pixels(16 * 16 * 4, 0x80);
    struct Case {
        const char* name;
        const uint8_t* rgba;
        int32_t width, height;
        size_t stride;
        int32_t level;
    };
    // The pixel buffer has just 1024 bytes, so the oversized cases must be refused before a pixel
    // is read. The 16384 case passes a matching stride, which leaves the side, one above libwebp's
    // 16383, as its fault; 15 is one short of the 16 bytes that four pixels need.
    const Case cases[] = {
        {"level 0", pixels.data(), 4, 4, 16, 0},
        {"level 6", pixels.data(), 4, 4, 16, 6},
        {"height 0", pixels.data(), 4, 0, 16, 3},
        {"width 0", pixels.data(), 0, 4, 16, 3},
        {"negative width", pixels.data(), -4, 4, 16, 3},
        {"width above the limit", pixels.data(), MIRL_WEBP_MAX_WIDTH + 1, 1, 16, 3},
        {"side beyond what libwebp encodes", pixels.data(), 16384, 1, 16384 * 4, 3},
        {"stride short by one", pixels.data(), 4, 4, 15, 3},
        {"stride beyond what libwebp takes", pixels.data(), 4, 4, size_t(INT32_MAX) + 1, 3},
        {"null pixels", nullptr, 4, 4, 16, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with non-zero markers, so the checks below prove that a refusal
        // clears them. The pointer is never dereferenced.
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        size_t size = 1;
        EXPECT_EQ(mirl_webp_encode_rgba(c.rgba, c.width, c.height, c.stride, c.level, &out, &size),
                  MIRL_WEBP_INVALID_ARGUMENT);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0u);
    }
    size_t size = 0;
    uint8_t* out = nullptr;
    // With one output pointer missing, the call must still return the error instead of writing
    // through null.
    EXPECT_EQ(mirl_webp_encode_rgba(pixels.data(), 4, 4, 16, 3, nullptr, &size), MIRL_WEBP_INVALID_ARGUMENT);
    EXPECT_EQ(mirl_webp_encode_rgba(pixels.data(), 4, 4, 16, 3, &out, nullptr), MIRL_WEBP_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    mirl_webp_free(nullptr);
}

}  // namespace
}  // namespace mirelo::testing
