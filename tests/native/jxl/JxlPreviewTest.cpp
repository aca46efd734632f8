// mirl_jxl_preview: first frame, frame count, orientation, profile, size bound and hostile input.
#include "JxlTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace mirelo::testing::jxl {
namespace {

struct Preview {
    std::uint32_t width = 0, height = 0, frames = 0;
    std::int32_t orientation = 0;
    Bytes pixels, icc;
    bool ok = false;
    std::int32_t status = -1;
};

Preview preview(const Bytes& file) {
    Preview p;
    std::uint8_t* icc = nullptr;
    std::uint8_t* decoded = nullptr;
    std::size_t iccSize = 0, size = 0;
    p.status = mirl_jxl_preview(file.data(), file.size(), &p.width, &p.height, &p.frames, &p.orientation, &icc,
                                &iccSize, &decoded, &size);
    Owned pixels(decoded), iccOwner(icc);
    p.ok = p.status == MIRL_JXL_OK && pixels.data != nullptr;
    EXPECT_EQ(pixels.data != nullptr, p.ok);
    if (p.ok) EXPECT_EQ(size, std::size_t{p.width} * p.height * 4);
    if (p.ok) p.pixels.assign(pixels.data, pixels.data + std::size_t{p.width} * p.height * 4);
    if (icc) p.icc.assign(icc, icc + iccSize);
    return p;
}

TEST(JxlPreview, AnimationGivesFirstFrameAndFrameCount) {
    RawSource source;
    source.width = 12;
    source.height = 10;
    source.frames = {{10, "a"}, {20, "b"}, {30, "c"}, {40, "d"}};
    const Preview p = preview(rawEncode(source));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 12u);
    EXPECT_EQ(p.height, 10u);
    EXPECT_EQ(p.frames, 4u);
    EXPECT_EQ(p.orientation, 1);
    EXPECT_FALSE(p.icc.empty());
    const Bytes first = patternRGBA8(12, 10, false, 0);
    EXPECT_EQ(p.pixels, first);  // lossless source, frame 0's seed
}

TEST(JxlPreview, KeepsStoredOrientationAndReportsIt) {
    RawSource source;
    source.width = 20;
    source.height = 8;
    source.orientation = 6;
    const Preview p = preview(rawEncode(source));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.width, 20u);
    EXPECT_EQ(p.height, 8u);
    EXPECT_EQ(p.orientation, 6);
}

TEST(JxlPreview, PremultipliedFilesComeBackStraight) {
    // The frame encoder stores premultiplied colour; readers of the preview expect straight alpha.
    Bytes straight(4 * 4 * 4);
    for (std::size_t i = 0; i < straight.size(); i += 4) {
        straight[i] = 200;
        straight[i + 1] = 100;
        straight[i + 2] = 50;
        straight[i + 3] = 128;
    }
    EncodeArgs args;
    args.frames = {premultiplied(straight)};
    args.width = args.height = 4;
    args.alpha = true;
    args.level = 5;
    const Preview p = preview(encodeRGBA(args));
    ASSERT_TRUE(p.ok);
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
        EXPECT_NEAR(p.pixels[i], 200, 2);
        EXPECT_NEAR(p.pixels[i + 1], 100, 2);
        EXPECT_NEAR(p.pixels[i + 2], 50, 2);
        EXPECT_EQ(p.pixels[i + 3], 128);
    }
}

// The preview decodes on libjxl's thread pool; the pixels are those of libjxl's one-thread decode.
TEST(JxlPreview, ThreadedDecodeGivesTheOneThreadPixels) {
    const std::uint32_t w = 600, h = 300;  // several 256-pixel groups
    EncodeArgs args;
    args.frames = {patternRGBA8(w, h, false, 3)};
    args.width = w;
    args.height = h;
    args.level = 2;
    const Bytes file = encodeRGBA(args);
    ASSERT_FALSE(file.empty());
    const Preview p = preview(file);
    const auto raw = rawDecode(file);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->channels, 3u);
    ASSERT_EQ(p.pixels.size(), std::size_t{w} * h * 4);
    ASSERT_EQ(raw->firstFrame.size(), std::size_t{w} * h * 3);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
        for (int c = 0; c < 3; ++c) differing += p.pixels[4 * i + c] != raw->firstFrame[3 * i + c];
    EXPECT_EQ(differing, 0u);
}

TEST(JxlPreview, SizeIsBoundedBeforeAnyPixelsExist) {
    // Header-only codestreams: both sizes are written out, so a caller can name the refused one; the
    // accepted one fails on its missing data, the refused one at the header.
    const Preview atLimit = preview(headerOnlyCodestream(8192, 8192));
    EXPECT_EQ(atLimit.status, MIRL_JXL_INVALID_FILE);
    EXPECT_EQ(atLimit.width, 8192u);
    const Preview beyond = preview(headerOnlyCodestream(8192, 8193));
    EXPECT_EQ(beyond.status, MIRL_JXL_TOO_LARGE);
    EXPECT_EQ(beyond.width, 8192u);
    EXPECT_EQ(beyond.height, 8193u);
}

TEST(JxlPreview, RefusesNullArguments) {
    const Bytes file = rawEncode(RawSource{});
    std::uint32_t w, h, f;
    std::int32_t o;
    std::uint8_t* icc;
    std::uint8_t* pixels = reinterpret_cast<std::uint8_t*>(1);
    std::size_t iccSize, size = 7;
    EXPECT_EQ(mirl_jxl_preview(file.data(), file.size(), &w, &h, nullptr, &o, &icc, &iccSize, &pixels, &size),
              MIRL_JXL_INVALID_ARGUMENT);
    EXPECT_EQ(mirl_jxl_preview(file.data(), file.size(), &w, &h, &f, &o, nullptr, &iccSize, &pixels, &size),
              MIRL_JXL_INVALID_ARGUMENT);
    EXPECT_EQ(mirl_jxl_preview(file.data(), file.size(), &w, &h, &f, &o, &icc, &iccSize, nullptr, &size),
              MIRL_JXL_INVALID_ARGUMENT);
    EXPECT_EQ(size, 7u);  // refused before anything is written
    EXPECT_EQ(mirl_jxl_preview(nullptr, 10, &w, &h, &f, &o, &icc, &iccSize, &pixels, &size),
              MIRL_JXL_INVALID_ARGUMENT);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(icc, nullptr);
}

TEST(JxlPreview, HostileInputFailsQuietly) {
    RawSource source;
    source.alpha = true;
    source.frames = {{5, ""}, {5, ""}};
    const Bytes good = rawEncode(source);
    ASSERT_FALSE(good.empty());
    std::vector<Bytes> bad = {{}, {0xff}, {0xff, 0x0a}, Bytes(100, 0), Bytes(100, 0xff)};
    for (std::size_t cut : {std::size_t{12}, std::size_t{40}, good.size() / 2})
        bad.emplace_back(good.begin(), good.begin() + cut);
    Bytes lying = good;  // a box claiming more bytes than there are
    lying[0x23] = 0x7f;
    bad.push_back(lying);

    // libjxl's own diagnostics may go to standard error; the stream itself must stay the process's.
    std::FILE* const stream = stderr;
    ::testing::internal::CaptureStderr();
    for (std::size_t n = 0; n < bad.size(); ++n) EXPECT_FALSE(preview(bad[n]).ok) << "input " << n;
    for (std::size_t i = 0; i < good.size(); i += 5) {
        Bytes flipped = good;
        flipped[i] ^= 0x5a;
        const Preview p = preview(flipped);  // may decode or not, but must not crash
        if (p.ok) {
            EXPECT_LE(std::uint64_t{p.width} * p.height, 67108864u);
        }
    }
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderr, stream);
}

}  // namespace
}  // namespace mirelo::testing::jxl
