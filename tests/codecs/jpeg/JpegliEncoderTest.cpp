// The pixel-side JPEG encoder: its errors and the profile it always embeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mirelo/codecs/JpegliEncoder.h"

namespace mirelo {
namespace {

// Turns the outcome into a string for simple comparison. An exception of another type is not
// caught here and fails the test, and "no error" matches none of the expected payloads.
std::string encodingFailure(const RgbxPixels& pixels, std::int64_t quality) {
    try {
        JpegliEncoder::encode(pixels, quality, {});
    } catch (const CodecError& error) {
        EXPECT_EQ(error.kind(), CodecError::Kind::encodingFailed);
        return error.payload();
    }
    return "no error";
}

bool contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(JpegliEncoder, RefusesQualityBeforeAnyWorkAndReportsTheBridgeStatus) {
    const std::vector<std::uint8_t> pixels(8 * 8 * 4, 0x40);
    // The last field is the row stride in bytes: 8 pixels × 4 = 32.
    const RgbxPixels good{pixels.data(), 8, 8, 32};
    EXPECT_EQ(encodingFailure(good, 101), "jpegli quality");
    EXPECT_EQ(encodingFailure(good, -1), "jpegli quality");
    // The quality check comes first even when the pixels are unusable.
    EXPECT_EQ(encodingFailure(RgbxPixels{}, 101), "jpegli quality");
    // One more than libjpeg's dimension limit of 65500. The buffer holds just 256 bytes, so the
    // refusal has to come before pixels are read.
    EXPECT_EQ(encodingFailure(RgbxPixels{pixels.data(), 65501, 1, 65501 * 4}, 80), "jpegli status 1");
    // Cut to 32 bits this width would be 0, so it has to be judged at its full 64 bits.
    EXPECT_EQ(encodingFailure(RgbxPixels{pixels.data(), std::int64_t{1} << 32, 1, 16}, 80), "jpegli status 1");
    // One byte short of the 32 that a row of 8 pixels needs.
    EXPECT_EQ(encodingFailure(RgbxPixels{pixels.data(), 8, 8, 31}, 80), "jpegli status 1");

    try {
        JpegliEncoder::encode(good, 101, {});
        FAIL();
    } catch (const CodecError& error) {
        EXPECT_EQ(error.errorDescription(), "Encoding failed: jpegli quality");
    }
}

TEST(JpegliEncoder, EmbedsTheProfileAtEveryLevel) {
    const std::vector<std::uint8_t> pixels(20 * 10 * 4, 0x90);
    std::vector<std::uint8_t> icc(600);
    // A counting pattern, not a real profile: the encoder is expected to embed the bytes as given.
    for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(i);
    // The APP2 profile header: the name with its zero byte, then chunk 1 of 1. 600 bytes fit one
    // segment, so header and profile must be contiguous.
    std::vector<std::uint8_t> marker{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    marker.insert(marker.end(), icc.begin(), icc.end());
    for (const Quality level : allQualities) {
        SCOPED_TRACE(rawValue(level));
        const auto jpeg = JpegliEncoder::encode(RgbxPixels{pixels.data(), 20, 10, 80}, level, icc);
        ASSERT_GT(jpeg.size(), 4u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        EXPECT_TRUE(contains(jpeg, marker));
    }
}

}  // namespace
}  // namespace mirelo
