// Regressions found by fuzzing the EXIF reader through the image decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Properties.h"

namespace mirelo {
namespace {

// An orientation stored as a FLOAT holding NaN was converted to an integer (undefined behaviour).
TEST(ExifRegressionTest, NaNOrientationIsNotCarriedOver) {
    const std::vector<std::uint8_t> block{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                          1, 0, 0x12, 0x01, 0x0B, 0, 1, 0, 0, 0, 0x06, 0xFF, 0xFF, 0xFF,
                                          0, 0, 0, 0};
    PropertyMap properties;
    exif::merge(properties, block);
    EXPECT_FALSE(properties.contains(property::orientation));
}

}  // namespace
}  // namespace mirelo
