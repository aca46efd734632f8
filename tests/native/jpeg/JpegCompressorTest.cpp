// Library errors inside a compression run come back as a failed result, silently, and leave no state behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "JpegCompressor.h"
#include "JpegStructure.h"

namespace mirelo::native::jpeg {
namespace {

TEST(JpegCompressor, LibraryErrorUnwindsToAFailedResultWithoutOutput) {
    // Wider than libjpeg accepts: the library itself raises the error, past the bridge's own checks.
    const std::uint32_t width = 70000;
    const std::vector<std::uint8_t> row(std::size_t{width} * 4, 0x33);
    std::vector<std::uint8_t> stream;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(compress({row.data(), width, 1, row.size(), 80, {}}, stream));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // The same thread encodes normally afterwards.
    std::vector<std::uint8_t> good;
    ASSERT_TRUE(compress({row.data(), 16, 1, row.size(), 80, {}}, good));
    const auto decoded = mirelo::testing::decodeJpeg(good);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 16);
}

}  // namespace
}  // namespace mirelo::native::jpeg
