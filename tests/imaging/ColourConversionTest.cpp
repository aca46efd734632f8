// converted(): a profile of the same space as the target leaves the pixels untouched; another space converts.
#include "IccProfiles.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/ColorSpace.h"
#include "mirelo/imaging/Drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace mirelo {
namespace {

// Runs seeded noise through a colour conversion and compares the bytes before and after, then
// inspects the header of the profiles made for two built-in spaces. The same noise serves both
// directions: tagged with an sRGB profile read back from bytes it must come through untouched,
// tagged with another space it must change. Profiles go out through iccData() and come back
// through fromICC(), and either result is tested before it is dereferenced.
Bitmap noisy(PixelLayout layout, const ColorSpace& space) {
    Bitmap image(97, 61, layout, space);
    std::mt19937 random(5);
    for (std::int64_t y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.row(y);
        const std::size_t bytes = static_cast<std::size_t>(image.width()) * image.bytesPerPixel();
        for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>(random());
        if (layout != PixelLayout::grey8)
            for (std::int64_t x = 0; x < image.width(); ++x) row[4 * x + 3] = 255;  // opaque: premultiplying changes nothing
    }
    return image;
}

// Compares only the bytes that hold pixels, so padding at the end of a row cannot cause a
// difference. Height, width and pixel size are taken from the first image, so both must share size
// and layout or the second would be read wrongly.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    const std::size_t bytes = static_cast<std::size_t>(a.width()) * a.bytesPerPixel();
    for (std::int64_t y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), bytes) != 0) return false;
    return true;
}

TEST(ColourConversion, AnEmbeddedProfileOfTheTargetSpaceChangesNoPixelAndAnotherSpaceConverts) {
    const auto srgbBytes = ColorSpace::sRGB().iccData();
    ASSERT_TRUE(srgbBytes);
    const auto embeddedSRGB = ColorSpace::fromICC(*srgbBytes);
    ASSERT_TRUE(embeddedSRGB);
    ASSERT_FALSE(*embeddedSRGB == ColorSpace::sRGB());  // not the same object: the probe must decide
    const auto adobe = ColorSpace::fromICC(testing::rgbProfile(testing::adobeRGBPrimaries, 2.2));
    ASSERT_TRUE(adobe);
    for (const PixelLayout layout : {PixelLayout::rgbx8, PixelLayout::rgba8Premultiplied}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const Bitmap source = noisy(layout, *embeddedSRGB);
        const Bitmap same = converted(source, layout, ColorSpace::sRGB());
        EXPECT_TRUE(samePixels(same, source));
        // The result must carry the target space itself even though no pixel moved, since the
        // source's profile object does not compare equal to it.
        EXPECT_TRUE(same.colorSpace() == ColorSpace::sRGB());
        const Bitmap wide = noisy(layout, *adobe);
        EXPECT_FALSE(samePixels(converted(wide, layout, ColorSpace::sRGB()), wide));
    }
}

// A made profile carries a fixed creation date, so an image written twice gives the same bytes.
TEST(ColourConversion, MadeProfilesAreTheSameBytesEveryTime) {
    for (const ColorSpace& space : {ColorSpace::sRGB(), ColorSpace::deviceGray()}) {
        const auto profile = space.iccData();
        // The size check also protects the iterator ranges below, which reach up to byte 100.
        ASSERT_TRUE(profile && profile->size() > 100);
        // Bytes 24 to 35 of an ICC header hold the creation time; taking it from the clock would
        // make two runs differ.
        const std::vector<std::uint8_t> date(profile->begin() + 24, profile->begin() + 36);
        EXPECT_EQ(date, (std::vector<std::uint8_t>{0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
        // Bytes 84 to 99 are the profile ID, where all zeros means that none was computed.
        EXPECT_TRUE(std::all_of(profile->begin() + 84, profile->begin() + 100, [](std::uint8_t b) { return b == 0; }))
            << "a stored profile ID would no longer match the header";
        EXPECT_TRUE(ColorSpace::fromICC(*profile));
    }
}

}  // namespace
}  // namespace mirelo
