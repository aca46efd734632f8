// mirl_jxl_encode_rgba: levels, lossless exactness, animation timing, metadata boxes and refusals.
#include "JxlEncodeRgba.h"
#include "JxlLevels.h"
#include "JxlTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace mirelo::testing::jxl {
namespace {

// Encodes generated RGBA pixels through the flat mirl_jxl functions and checks the files by
// decoding them again. Pixels go through still() or a hand-filled EncodeArgs into encodeRGBA. The
// file comes back either through rawDecode, which exposes libjxl's header, frames and samples, or
// through preview, which gives four bytes a pixel; channelError then measures how far lossy
// samples moved. The tests of refusals, thread count and frame hand-over call the encoder
// directly, since they need arguments or results that encodeRGBA does not offer.
struct Preview {
    std::uint32_t width = 0, height = 0, frames = 0;
    std::int32_t orientation = 0;
    Bytes pixels, icc;
};

std::optional<Preview> preview(const Bytes& file) {
    Preview p;
    std::uint8_t* icc = nullptr;
    std::uint8_t* decoded = nullptr;
    std::size_t iccSize = 0, size = 0;
    const std::int32_t status = mirl_jxl_preview(file.data(), file.size(), &p.width, &p.height, &p.frames,
                                                 &p.orientation, &icc, &iccSize, &decoded, &size);
    // Both buffers get their owners before the status is looked at, so the early return below does
    // not bypass them.
    Owned pixels(decoded), iccOwner(icc);
    if (status != MIRL_JXL_OK || !pixels.data) return std::nullopt;
    // The length follows from the reported dimensions; widening width first keeps the product out
    // of 32-bit arithmetic.
    p.pixels.assign(pixels.data, pixels.data + std::size_t{p.width} * p.height * 4);
    if (icc) p.icc.assign(icc, icc + iccSize);
    return p;
}

struct ChannelError {
    double mean = 0;
    int max = 0;
};

// Walks one channel of interleaved samples, summing absolute differences in mean until the final
// division. b must be at least as long as a, and a must hold at least one sample of the channel,
// or the division is by zero. With stride 1, {10, 20} against {13, 19} differs by 3 and 1: mean 2,
// max 3.
ChannelError channelError(const Bytes& a, const Bytes& b, int channel, std::size_t stride = 4) {
    ChannelError e;
    std::size_t n = 0;
    for (std::size_t i = channel; i < a.size(); i += stride, ++n) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        e.mean += d;
        e.max = std::max(e.max, d);
    }
    e.mean /= n;
    return e;
}

// Describes a one-frame picture and leaves the other fields at their defaults, so a test can
// change bits or icc afterwards. The pixels have four samples each even when alpha is false.
EncodeArgs still(const Bytes& pixels, std::uint32_t w, std::uint32_t h, bool alpha, int level) {
    EncodeArgs args;
    args.frames = {pixels};
    args.width = w;
    args.height = h;
    args.alpha = alpha;
    args.level = level;
    return args;
}

TEST(JxlEncode, TopLevelIsPixelExact) {
    // Opaque: three samples go in, three come back unchanged.
    const Bytes opaque = patternRGBA8(40, 24, false);
    const auto rgb = rawDecode(encodeRGBA(still(opaque, 40, 24, false, 5)));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->info.alpha_bits, 0u);
    // Without alpha rawDecode packs three samples a pixel, hence p * 3 on the decoded side against
    // p * 4 in the source.
    ASSERT_EQ(rgb->channels, 3u);
    for (std::size_t p = 0; p < 40 * 24; ++p)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb->firstFrame[p * 3 + c], opaque[p * 4 + c]) << "pixel " << p;

    // With alpha: stored straight (libjxl 0.7 cannot label premultiplied colour), and premultiplying
    // what comes back gives the input samples exactly.
    const Bytes translucent = premultiplied(patternRGBA8(40, 24, true));
    const auto rgba = rawDecode(encodeRGBA(still(translucent, 40, 24, true, 5)));
    ASSERT_TRUE(rgba);
    EXPECT_FALSE(rgba->info.alpha_premultiplied);
    // Only premultiplied values can be compared exactly: where alpha is 0, any straight colour
    // multiplies to 0, so the original colour cannot be told from the input.
    EXPECT_EQ(premultiplied(rgba->firstFrame), translucent);
}

TEST(JxlEncode, SixteenBitSamplesAreDeclaredAndKept) {
    // 64 pixels of four samples at two bytes each, 512 bytes in all; the loop writes every sample
    // low byte first.
    std::vector<std::uint8_t> frame(8 * 8 * 8);
    for (std::size_t i = 0; i < frame.size(); i += 2) {
        const std::uint16_t v = static_cast<std::uint16_t>(i * 131);
        frame[i] = v & 0xff;
        frame[i + 1] = v >> 8;
        // i / 2 is the sample number, so every fourth sample is alpha and becomes 0xffff.
        if ((i / 2) % 4 == 3) frame[i] = frame[i + 1] = 0xff;  // opaque alpha
    }
    EncodeArgs args = still(frame, 8, 8, true, 5);
    args.bits = 16;
    const auto decoded = rawDecode(encodeRGBA(args));
    ASSERT_TRUE(decoded);
    // rawDecode asks libjxl for 8-bit output, so the depth has to be read from the header and not
    // from the samples.
    EXPECT_EQ(decoded->info.bits_per_sample, 16u);
    EXPECT_EQ(decoded->info.alpha_bits, 16u);
}

// Pairs a level with the largest mean difference allowed in each colour channel, in 8-bit steps.
// The bound tightens from 6.0 at level 1 to 2.0 at level 4; level 5 is held to exact equality
// elsewhere.
struct LossyCase {
    int level;
    double maxMeanColourError;
};

class JxlLossyLevel : public ::testing::TestWithParam<LossyCase> {};

TEST_P(JxlLossyLevel, RoundTripsWithinTolerance) {
    const LossyCase c = GetParam();
    // A smooth picture: the sawtooth of the test pattern is no fair measure of a lossy coder.
    Bytes source = patternRGBA8(64, 64, false);
    // Replaces blue with a diagonal ramp that never wraps: the far corner gives (63 + 63) * 2 =
    // 252.
    for (std::size_t p = 0; p < 64 * 64; ++p) source[p * 4 + 2] = static_cast<std::uint8_t>((p % 64 + p / 64) * 2);
    const Bytes file = encodeRGBA(still(source, 64, 64, false, c.level));
    ASSERT_FALSE(file.empty());
    // The preview returns four bytes a pixel even for an opaque file, which matches the source
    // layout that channelError steps through.
    const auto decoded = preview(file);
    ASSERT_TRUE(decoded);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_LT(channelError(source, decoded->pixels, channel).mean, c.maxMeanColourError) << "channel " << channel;
    // Source alpha is 255 throughout and the picture was encoded without alpha, so the preview
    // must supply exactly 255.
    EXPECT_EQ(channelError(source, decoded->pixels, 3).max, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, JxlLossyLevel,
                         ::testing::Values(LossyCase{1, 6.0}, LossyCase{2, 4.5}, LossyCase{3, 3.0}, LossyCase{4, 2.0}));

TEST(JxlEncode, AlphaErrorStaysSmallAtEveryLevel) {
    // libjxl 0.7 has no per-channel distance, so below the top level alpha is coded at the frame's
    // distance; this bounds what that costs on a smooth ramp with a hard edge.
    Bytes straight = patternRGBA8(64, 64, true);
    // Clears the first eight columns. The ramp stands at 8 * 255 / 63 = 32 in the next column, so
    // alpha jumps there from 0 to 32.
    for (std::size_t p = 0; p < 64 * 64; ++p)
        if ((p % 64) < 8) straight[p * 4 + 3] = 0;
    // Premultiplying has to follow the change of alpha, so that colour in the cleared columns
    // becomes 0 as well.
    const Bytes source = premultiplied(straight);
    for (int level = 1; level <= 5; ++level) {
        const auto decoded = rawDecode(encodeRGBA(still(source, 64, 64, true, level)));
        ASSERT_TRUE(decoded) << "level " << level;
        const ChannelError alpha = channelError(source, decoded->firstFrame, 3);
        // Printed on success too, so a maintainer can see how much room is left under the bound.
        std::printf("[ alpha    ] level %d: mean %.3f max %d%s\n", level, alpha.mean, alpha.max,
                    mirelo::native::jxl::losslessAlphaSupported() ? " (lossless alpha requested)" : "");
        // Alpha must be exact at the top level, and at every level once the library reports
        // lossless alpha; otherwise only the mean is bounded.
        if (level == 5 || mirelo::native::jxl::losslessAlphaSupported()) {
            EXPECT_EQ(alpha.max, 0) << "level " << level;
        } else {
            EXPECT_LT(alpha.mean, 3.0) << "level " << level;
        }
    }
}

TEST(JxlEncode, AnimationCarriesDurationsTicksAndLoops) {
    EncodeArgs args;
    // Seeds 0, 50 and 100 make the three frames differ.
    for (std::uint32_t f = 0; f < 3; ++f) args.frames.push_back(premultiplied(patternRGBA8(16, 16, true, f * 50)));
    args.durations = {50, 0, 1};
    args.width = args.height = 16;
    args.alpha = true;
    args.loops = 3;
    args.level = 2;
    const auto decoded = rawDecode(encodeRGBA(args));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->info.have_animation);
    // 1000 ticks a second makes one tick a millisecond, so durations can be compared as plain
    // numbers below.
    EXPECT_EQ(decoded->info.animation.tps_numerator, 1000u);
    EXPECT_EQ(decoded->info.animation.tps_denominator, 1u);
    EXPECT_EQ(decoded->info.animation.num_loops, 3u);
    ASSERT_EQ(decoded->frames.size(), 3u);
    EXPECT_EQ(decoded->frames[0].header.duration, 50u);
    // A duration of 0 is not stored as given: it comes back as 100 ticks, a tenth of a second,
    // while 50 and even 1 are kept.
    EXPECT_EQ(decoded->frames[1].header.duration, 100u);
    EXPECT_EQ(decoded->frames[2].header.duration, 1u);

    // The same first frame encoded alone must give a still picture, with no animation header.
    const auto single = rawDecode(encodeRGBA(still(args.frames[0], 16, 16, true, 2)));
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->info.have_animation);
    EXPECT_EQ(single->frames.size(), 1u);
}

TEST(JxlEncode, MetadataBoxesOnlyWhenGivenAndProfileAlways) {
    EncodeArgs args = still(patternRGBA8(16, 16, false), 16, 16, false, 5);
    args.icc = wideGamutProfile();
    const Bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";

    // First pass, with a profile but no Exif or XMP: neither box may appear, not even an empty
    // one.
    const Bytes plain = encodeRGBA(args);
    for (const Box& box : parseBoxes(plain)) {
        EXPECT_NE(box.type, "Exif");
        EXPECT_NE(box.type, "xml ");
    }
    const auto plainDecoded = rawDecode(plain);
    ASSERT_TRUE(plainDecoded);
    EXPECT_EQ(plainDecoded->icc, args.icc);  // the top level keeps the original profile

    args.exif = tiff;
    args.xmp.assign(xmp.begin(), xmp.end());
    const auto boxes = parseBoxes(encodeRGBA(args));
    ASSERT_FALSE(boxes.empty());
    // These point into boxes, so that vector must stay alive and unchanged until the last check.
    const Box* exif = nullptr;
    const Box* xml = nullptr;
    for (const Box& box : boxes) {
        if (box.type == "Exif") exif = &box;
        if (box.type == "xml ") xml = &box;
    }
    ASSERT_TRUE(exif && xml);
    // The payload of an Exif box starts with a four-byte offset to the TIFF data; it is zero here
    // because the data follows at once.
    Bytes expectedExif = {0, 0, 0, 0};
    expectedExif.insert(expectedExif.end(), tiff.begin(), tiff.end());
    // Box bytes include their header, so the first 8, four of size and four of type, are skipped.
    EXPECT_EQ(Bytes(exif->bytes.begin() + 8, exif->bytes.end()), expectedExif);
    EXPECT_EQ(std::string(xml->bytes.begin() + 8, xml->bytes.end()), xmp);
    // Both pointers lie in one vector, so comparing addresses compares file order: Exif comes
    // before XMP.
    EXPECT_LT(exif, xml);
}

TEST(JxlEncode, RefusesBadArguments) {
    const Bytes four(16, 0x80);   // 2x2, four samples per pixel
    const Bytes three(12, 0x80);  // the three-sample length a caller might wrongly pass
    const std::uint8_t byte = 0;
    // Pointer and size of the Exif data are separate fields so that a row can make them disagree.
    struct Case {
        const char* name;
        const Bytes* pixels;
        std::uint32_t width, height, bits;
        int level;
        const std::uint8_t* exif;
        std::uint64_t exifSize;
        bool succeeds;
    };
    // Every row after the first changes one thing in that accepted call, so a refusal points to
    // its cause. 8192 by 8193 is 67117056 pixels, one row more than 67108864.
    const Case cases[] = {
        {"four samples per pixel without alpha", &four, 2, 2, 8, 3, nullptr, 0, true},
        {"three samples per pixel", &three, 2, 2, 8, 3, nullptr, 0, false},
        {"12 bits", &four, 2, 2, 12, 3, nullptr, 0, false},
        {"level 0", &four, 2, 2, 8, 0, nullptr, 0, false},
        {"level 6", &four, 2, 2, 8, 6, nullptr, 0, false},
        {"zero width", &four, 0, 2, 8, 3, nullptr, 0, false},
        {"beyond the pixel limit", &four, 8192, 8193, 8, 3, nullptr, 0, false},
        {"null exif with a size", &four, 2, 2, 8, 3, nullptr, 5, false},
        {"exif of zero size", &four, 2, 2, 8, 3, &byte, 0, true},
    };
    for (const Case& c : cases) {
        const MirlJXLFrame frame{c.pixels->data(), c.pixels->size(), 0};
        // Both outputs start with values no call would return, so a refusal that fails to reset
        // them to null and 0 is noticed.
        std::uint8_t* file = reinterpret_cast<std::uint8_t*>(1);
        std::size_t size = 99;
        const std::int32_t status = mirl_jxl_encode_rgba(&frame, 1, c.width, c.height, c.bits, false, 0, c.level,
                                                         nullptr, 0, c.exif, c.exifSize, nullptr, 0, &file, &size);
        Owned out(file);
        EXPECT_EQ(status == MIRL_JXL_OK, c.succeeds) << c.name;
        EXPECT_EQ(out.data != nullptr, c.succeeds) << c.name;
        if (!c.succeeds) {
            EXPECT_EQ(size, 0u) << c.name;
        }
    }
    // The size is right for 2x2 but the pointer is null; any status except success will do.
    const MirlJXLFrame nullPixels{nullptr, 16, 0};
    std::uint8_t* file = nullptr;
    std::size_t size = 0;
    EXPECT_NE(mirl_jxl_encode_rgba(&nullPixels, 1, 2, 2, 8, false, 0, 3, nullptr, 0, nullptr, 0, nullptr, 0, &file,
                                   &size),
              MIRL_JXL_OK);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(mirl_jxl_encode_rgba(nullptr, 1, 2, 2, 8, false, 0, 3, nullptr, 0, nullptr, 0, nullptr, 0, &file, &size),
              MIRL_JXL_INVALID_ARGUMENT);
    // With a valid frame, each output pointer in turn is null, so nothing else can be the reason
    // for the refusal.
    const MirlJXLFrame ok{four.data(), four.size(), 0};
    EXPECT_EQ(mirl_jxl_encode_rgba(&ok, 1, 2, 2, 8, false, 0, 3, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, &size),
              MIRL_JXL_INVALID_ARGUMENT);
    EXPECT_EQ(mirl_jxl_encode_rgba(&ok, 1, 2, 2, 8, false, 0, 3, nullptr, 0, nullptr, 0, nullptr, 0, &file, nullptr),
              MIRL_JXL_INVALID_ARGUMENT);
}

// The thread-pool runner splits a frame of several 256-pixel groups; the file must not depend on it.
TEST(JxlEncode, SameBytesWhateverTheThreadCount) {
    // 600 by 300 spans 3 by 2 groups of 256 pixels, enough to share among threads.
    const std::uint32_t w = 600, h = 300;
    for (const int level : {2, 5}) {
        SCOPED_TRACE(level);
        const Bytes pixels = premultiplied(patternRGBA8(w, h, true, 7));
        // Calls the inner function because the flat one takes no thread count. A failed run yields
        // empty bytes, which cannot match the non-empty single-thread file.
        const auto withThreads = [&](std::size_t threads) {
            const MirlJXLFrame frame{pixels.data(), pixels.size(), 0};
            std::uint8_t* file = nullptr;
            std::size_t size = 0;
            native::jxl::encodeRgba(&frame, 1, w, h, 8, true, 0, level, nullptr, 0, nullptr, 0, nullptr, 0, &file,
                                    &size, threads);
            Owned out(file);
            return out.data ? Bytes(out.data, out.data + size) : Bytes{};
        };
        const Bytes single = withThreads(1);
        ASSERT_FALSE(single.empty());
        EXPECT_EQ(withThreads(3), single);
        EXPECT_EQ(encodeRGBA(still(pixels, w, h, true, level)), single);  // the flat function, sized to the machine
    }
}

// Frames are given back one by one once libjxl holds them, and the file is the one the plain call writes.
TEST(JxlEncode, HandsEveryFrameBackBeforeTheFileIsWritten) {
    const std::uint32_t w = 40, h = 24;
    const Bytes first = premultiplied(patternRGBA8(w, h, true, 3));
    const Bytes second = premultiplied(patternRGBA8(w, h, true, 9));
    const MirlJXLFrame frames[2] = {{first.data(), first.size(), 50}, {second.data(), second.size(), 70}};
    // Runs either entry point with the same frames and settings, so a difference between the files
    // can only come from handing frames over. A null callback selects the plain call.
    const auto encoded = [&](MirlJXLFrameHandedOver handedOver, std::vector<std::size_t>* seen) {
        std::uint8_t* file = nullptr;
        std::size_t size = 0;
        const std::int32_t status =
            handedOver ? mirl_jxl_encode_rgba_handing_over(frames, 2, w, h, 8, true, 0, 3, nullptr, 0, nullptr, 0,
                                                           nullptr, 0, handedOver, seen, &file, &size)
                       : mirl_jxl_encode_rgba(frames, 2, w, h, 8, true, 0, 3, nullptr, 0, nullptr, 0, nullptr, 0,
                                              &file, &size);
        EXPECT_EQ(status, MIRL_JXL_OK);
        Owned out(file);
        return out.data ? Bytes(out.data, out.data + size) : Bytes{};
    };
    std::vector<std::size_t> seen;
    // A lambda without captures converts to the plain function pointer the C interface takes, so
    // the vector travels through the context pointer.
    const Bytes handedBack = encoded(
        [](void* context, std::size_t index) { static_cast<std::vector<std::size_t>*>(context)->push_back(index); },
        &seen);
    ASSERT_FALSE(handedBack.empty());
    // One call for each frame, in frame order.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(handedBack, encoded(nullptr, nullptr));
}

}  // namespace
}  // namespace mirelo::testing::jxl
