// The flat JPEG encoder: argument checks, the structure of its output, the profile, and a decode back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "ImageDistance.h"
#include "JpegStructure.h"
#include "mirl_jpeg.h"

namespace mirelo::testing {
namespace {

// Runs the C entry points mirl_jpeg_encode and mirl_jpeg_encode_grey and checks their status,
// their out-parameters and the bytes they produce. For colour input, most tests go through the
// encode helper, which turns the library's buffer into a vector and releases it, so a test body
// holds plain values. The bytes then go to readJpegStructure for checks on markers and tables, or
// to decodeJpeg for checks on size and pixels. Colour pictures come from photoLike, whose fixed
// seed makes inputs repeatable, so whole streams can be compared byte for byte.
struct Encoded {
    int32_t status = -1;
    std::vector<std::uint8_t> bytes;
};

// A failed call returns its status with empty bytes, and the out-parameter checks run here, for
// every caller. They are EXPECT checks because a fatal assertion cannot be used in a function that
// returns a value.
Encoded encode(const std::vector<std::uint8_t>& pixels, int width, int height, std::size_t stride, int quality,
               const std::vector<std::uint8_t>& icc = {}) {
    // Both outputs start with junk that a failing call has to overwrite. The pointer value 1 is
    // only compared, never dereferenced.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t size = 99;
    Encoded result;
    result.status = mirl_jpeg_encode(pixels.data(), width, height, stride, quality, icc.empty() ? nullptr : icc.data(),
                                     icc.size(), &out, &size);
    if (result.status == MIRL_JPEG_OK) {
        // The copy has to come before the free, since the buffer belongs to the library's
        // allocator.
        result.bytes.assign(out, out + size);
        mirl_jpeg_free(out);
    } else {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0u);
    }
    return result;
}

TEST(JpegNative, EachLevelQualityIsProgressiveOptimisedAndSubsampledOnlyBelow85) {
    const int w = 64, h = 48;
    const auto pixels = photoLike(w, h, w * 4, 0);
    // Starting at the largest int lets the first quality pass; from then on each level must have a
    // strictly smaller table sum than the one before.
    int previousQuantSum = std::numeric_limits<int>::max();
    for (const int quality : {55, 70, 80, 86, 94}) {
        SCOPED_TRACE(quality);
        const auto encoded = encode(pixels, w, h, w * 4, quality);
        ASSERT_EQ(encoded.status, MIRL_JPEG_OK);
        const auto s = readJpegStructure(encoded.bytes);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->endsWithEoi);
        EXPECT_EQ(s->frameMarkers, std::vector<std::uint8_t>{0xC2});
        ASSERT_EQ(s->components.size(), 3u);
        // Chroma factors are 1x1 at every level, so the luma factors alone tell the subsampling:
        // 80 must have luma above 1 in at least one direction, while 86 must have 1x1.
        const bool fullChroma = quality >= 85;
        EXPECT_EQ(s->components[0].horizontal == 1 && s->components[0].vertical == 1, fullChroma);
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(s->components[i].horizontal, 1);
            EXPECT_EQ(s->components[i].vertical, 1);
        }
        // Progressive coding: several scans, each with tables fitted to it.
        EXPECT_GT(s->scans, 2);
        // This counts DHT segments, not the tables inside them, as one segment may define several.
        EXPECT_GE(s->huffmanTables, 2);
        // Higher quality means finer quantisation.
        EXPECT_LT(s->luminanceQuantSum, previousQuantSum);
        previousQuantSum = s->luminanceQuantSum;
    }
}

TEST(JpegNative, ProfileIsWrittenAsApp2ChunksAndOmittedWithoutOne) {
    const int w = 16, h = 16;
    const auto pixels = photoLike(w, h, w * 4, 0);
    // The three sizes give no chunk, one chunk and three chunks: 140000 bytes fill two chunks of
    // 65519 and leave 8962 for the third.
    for (const std::size_t iccSize : {std::size_t{0}, std::size_t{3144}, std::size_t{140000}}) {
        SCOPED_TRACE(iccSize);
        std::vector<std::uint8_t> icc(iccSize);
        // The i / 251 term breaks the 256-byte period of i * 31, so chunks joined in the wrong
        // order would not compare equal.
        for (std::size_t i = 0; i < iccSize; ++i) icc[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
        const auto encoded = encode(pixels, w, h, w * 4, 80, icc);
        ASSERT_EQ(encoded.status, MIRL_JPEG_OK);
        const auto s = readJpegStructure(encoded.bytes);
        ASSERT_TRUE(s);
        // Rounds up to whole chunks. A segment length is at most 65535 and counts its own 2 bytes;
        // the profile header takes 14 more, which leaves 65519 for data.
        EXPECT_EQ(s->iccChunks, static_cast<int>((iccSize + 65518) / 65519));
        EXPECT_EQ(s->icc, icc);
    }
}

TEST(JpegNative, DecodesBackCloseToTheSource) {
    const int w = 300, h = 200;
    const auto pixels = photoLike(w, h, w * 4, 0);
    for (const auto [quality, tolerance] : {std::pair{94, 3.0}, std::pair{55, 6.0}}) {
        SCOPED_TRACE(quality);
        // A failed encode also ends here: its bytes are empty, libjpeg rejects an empty source,
        // and decodeJpeg returns nothing.
        const auto decoded = decodeJpeg(encode(pixels, w, h, w * 4, quality).bytes);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->width, w);
        ASSERT_EQ(decoded->height, h);
        EXPECT_LT(meanAbsoluteDifference(pixels, 4, decoded->pixels, 3, 0, 3), tolerance);
    }
}

TEST(JpegNative, IgnoresFourthByteAndRowPaddingAcrossSeveralBufferFlushes) {
    // Noisy enough that the stream passes through several 64 KiB flushes.
    const int w = 400, h = 300;
    // Rows are 1600 and 1636 bytes long. photoLike draws its noise per pixel and not per byte, so
    // both pictures have the same colours and differ only in the fourth byte and the 36 padding
    // bytes.
    const std::size_t tight = w * 4, padded = w * 4 + 36;
    const auto a = photoLike(w, h, tight, 0x00, 24);
    const auto b = photoLike(w, h, padded, 0xFF, 24);
    const auto first = encode(a, w, h, tight, 94);
    const auto second = encode(b, w, h, padded, 94);
    ASSERT_EQ(first.status, MIRL_JPEG_OK);
    ASSERT_EQ(second.status, MIRL_JPEG_OK);
    // Guards the test's own premise: a smaller stream would fit in a single 64 KiB buffer and the
    // comparison would say nothing about flushes.
    EXPECT_GT(first.bytes.size(), 65536u);
    EXPECT_EQ(first.bytes, second.bytes);
    const auto decoded = decodeJpeg(first.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, w);
    EXPECT_EQ(decoded->height, h);
}

TEST(JpegNative, ExtremeButValidSizesAndQualitiesEncode) {
    struct Case {
        int width, height, quality;
    };
    // Both ends of the quality range and the longest side in each direction; the test of bad
    // arguments steps just outside these same limits.
    for (const Case c : {Case{1, 1, 0}, Case{1, 1, 100}, Case{MIRL_JPEG_MAX_SIDE, 1, 80}, Case{1, MIRL_JPEG_MAX_SIDE, 90}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " q" << c.quality);
        const auto pixels = photoLike(c.width, c.height, std::size_t(c.width) * 4, 0);
        const auto encoded = encode(pixels, c.width, c.height, std::size_t(c.width) * 4, c.quality);
        ASSERT_EQ(encoded.status, MIRL_JPEG_OK);
        const auto decoded = decodeJpeg(encoded.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
    }
}

TEST(JpegNative, BadArgumentsFailWithStatusOneAndClearedOutputs) {
    // Only 1024 bytes, far fewer than the 262004 that the widest case claims for its row, so the
    // arguments must be refused before any pixel is read.
    const std::vector<std::uint8_t> pixels(64 * 4 * 4, 0x80);
    const std::vector<std::uint8_t> icc(16, 1);
    struct Case {
        const char* name;
        const uint8_t* pixels;
        int32_t width, height;
        size_t stride;
        int32_t quality;
        const uint8_t* icc;
        size_t iccSize;
    };
    // Each case breaks one rule and keeps the other arguments valid, so a failure points to one
    // check. Four pixels need 16 bytes, which makes a stride of 15 one short; four rows at half
    // the size_t range pass its maximum.
    const Case cases[] = {
        {"width above limit", pixels.data(), 65501, 1, 65501 * 4, 80, nullptr, 0},
        {"height above limit", pixels.data(), 1, 65501, 4, 80, nullptr, 0},
        {"null pixels", nullptr, 4, 4, 16, 80, nullptr, 0},
        {"zero width", pixels.data(), 0, 4, 16, 80, nullptr, 0},
        {"negative height", pixels.data(), 4, -1, 16, 80, nullptr, 0},
        {"stride short by one", pixels.data(), 4, 4, 15, 80, nullptr, 0},
        {"rows overflow 64 bits", pixels.data(), 4, 4, std::numeric_limits<size_t>::max() / 2, 80, nullptr, 0},
        {"quality below 0", pixels.data(), 4, 4, 16, -1, nullptr, 0},
        {"quality above 100", pixels.data(), 4, 4, 16, 101, nullptr, 0},
        {"profile too large", pixels.data(), 4, 4, 16, 80, icc.data(), MIRL_JPEG_MAX_ICC_SIZE + 1},
        {"null profile with a length", pixels.data(), 4, 4, 16, 80, nullptr, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        size_t size = 7;
        // Called directly rather than through encode, which takes a vector and so cannot pass a
        // null picture or a profile length that disagrees with its pointer.
        EXPECT_EQ(mirl_jpeg_encode(c.pixels, c.width, c.height, c.stride, c.quality, c.icc, c.iccSize, &out, &size),
                  MIRL_JPEG_INVALID_ARGUMENT);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0u);
    }

    // With either out-parameter missing nothing is written.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t size = 7;
    EXPECT_EQ(mirl_jpeg_encode(pixels.data(), 4, 4, 16, 80, nullptr, 0, &out, nullptr), MIRL_JPEG_INVALID_ARGUMENT);
    // The opposite of the loop above: the junk values must survive here, because the call may not
    // clear one output when the other is missing.
    EXPECT_EQ(out, reinterpret_cast<uint8_t*>(1));
    EXPECT_EQ(mirl_jpeg_encode(pixels.data(), 4, 4, 16, 80, nullptr, 0, nullptr, &size), MIRL_JPEG_INVALID_ARGUMENT);
    EXPECT_EQ(size, 7u);
    mirl_jpeg_free(nullptr);
}

TEST(JpegNative, GreyInputIsOneProgressiveComponentAndRefusesBadArguments) {
    const int w = 37, h = 21;
    // Rows are 40 bytes for 37 pixels. The picture's largest value is 36 * 4 + 20 * 2 = 184, so
    // nothing wraps in a byte, and the 0xEE padding (238) stands out. It would fall in the same
    // 8x8 block as the last pixel, so reading it would disturb the value checked below.
    const std::size_t stride = w + 3;
    std::vector<std::uint8_t> grey(stride * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey[std::size_t(y) * stride + x] = static_cast<std::uint8_t>(x * 4 + y * 2);
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(mirl_jpeg_encode_grey(grey.data(), w, h, stride, 75, &out, &size), MIRL_JPEG_OK);
    const std::vector<std::uint8_t> bytes(out, out + size);
    mirl_jpeg_free(out);
    const auto structure = readJpegStructure(bytes);
    ASSERT_TRUE(structure);
    EXPECT_EQ(structure->components.size(), 1u);
    EXPECT_EQ(structure->frameMarkers, std::vector<std::uint8_t>{0xC2});
    // decodeJpeg asks libjpeg for RGB even from one component, hence the factor of 3 in the pixel
    // index below.
    const auto decoded = decodeJpeg(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, w);
    EXPECT_EQ(decoded->height, h);
    // The padding past each row's width is never read.
    EXPECT_NEAR(decoded->pixels[(std::size_t(h - 1) * w + (w - 1)) * 3], (w - 1) * 4 + (h - 1) * 2, 12);

    // The list is built from the outer stride before the loop's own stride hides it: first 36
    // bytes for 37 pixels, then a good stride with a quality one too high.
    for (const auto& [stride, quality] : {std::pair<size_t, int32_t>{w - 1, 75}, {stride, 101}}) {
        out = reinterpret_cast<uint8_t*>(1);
        size = 7;
        EXPECT_EQ(mirl_jpeg_encode_grey(grey.data(), w, h, stride, quality, &out, &size), MIRL_JPEG_INVALID_ARGUMENT);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0u);
    }
}

TEST(JpegNative, ConcurrentEncodesShareNothing) {
    const int w = 96, h = 64;
    const auto pixels = photoLike(w, h, w * 4, 0);
    const auto expected = encode(pixels, w, h, w * 4, 86).bytes;
    // Sized before the threads start, so the elements never move; each thread writes only its own
    // element and needs no lock.
    std::vector<std::vector<std::uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&] {
            // Five rounds per thread make the encodes overlap; only the last result is kept, and
            // it is read after the joins.
            for (int i = 0; i < 5; ++i) result = encode(pixels, w, h, w * 4, 86).bytes;
        });
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace mirelo::testing
