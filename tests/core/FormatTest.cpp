// Format vocabulary: raw values, identifiers, resolution, levels, languages and scaling.
#include "mirelo/core/Format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirelo {
namespace {

TEST(ImageFormatTest, RawValuesAndIdentifiers) {
    EXPECT_EQ(imageFormatFromRaw("jpeg"), ImageFormat::jpeg);
    // Raw values match as exact strings, so the file extension spelling "jpg" is refused even
    // though "jpeg" is read.
    EXPECT_EQ(imageFormatFromRaw("jpg"), std::nullopt);
    EXPECT_EQ(imageFormatFromUTI("public.png"), ImageFormat::png);
    // Two identifiers lead to heic, so this mapping cannot be inverted one to one. Matching is
    // case-sensitive, as the upper-case JPEG identifier below shows.
    EXPECT_EQ(imageFormatFromUTI("public.heif"), ImageFormat::heic);
    EXPECT_EQ(imageFormatFromUTI("public.heic"), ImageFormat::heic);
    EXPECT_EQ(imageFormatFromUTI("PUBLIC.JPEG"), std::nullopt);
    for (auto format : allImageFormats) EXPECT_EQ(imageFormatFromRaw(rawValue(format)), format);
}

// A png output becomes apng when the source has more than one frame, and also when the source is
// apng with a single frame. A jpeg output stays jpeg even from 40 frames, and original hands back
// the source format, including svg and pdf.
TEST(OutputFormatTest, ResolveAgainstSource) {
    struct Case { OutputFormat output; ImageFormat source; std::int64_t frames; ImageFormat expected; };
    const Case cases[] = {
        {OutputFormat::png, ImageFormat::gif, 1, ImageFormat::png},
        {OutputFormat::png, ImageFormat::gif, 2, ImageFormat::apng},
        {OutputFormat::png, ImageFormat::apng, 1, ImageFormat::apng},
        {OutputFormat::jpeg, ImageFormat::apng, 40, ImageFormat::jpeg},
        {OutputFormat::original, ImageFormat::svg, 1, ImageFormat::svg},
        {OutputFormat::original, ImageFormat::pdf, 1, ImageFormat::pdf},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve(c.output, c.source, c.frames), c.expected);
}

TEST(QualityTest, LevelsAndParameters) {
    EXPECT_EQ(qualityFromRaw(0), std::nullopt);
    EXPECT_EQ(qualityFromRaw(6), std::nullopt);
    EXPECT_EQ(rawValue(Quality::highest), 5);
    EXPECT_EQ(qualityParameter(Quality::balanced, ImageFormat::heic), 0.6);
    EXPECT_EQ(qualityParameter(Quality::balanced, ImageFormat::png), std::nullopt);
    EXPECT_EQ(qualityParameter(Quality::balanced, ImageFormat::jxl), std::nullopt);
    // Expected values are matched to allQualities by index, so reordering that list breaks the
    // pairing.
    const std::int64_t expected[] = {55, 70, 80, 86, 94};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(jpegliParameter(allQualities[i]), expected[i]);
}

TEST(AppLanguageTest, ResolvesFirstPreferredLanguage) {
    using List = std::vector<std::string>;
    struct Case { AppLanguage language; List preferred; std::string expected; };
    // With the system setting just the first preferred language counts: "fr-FR" before "ja" gives
    // "en", not "ja". A bare "zh" names neither script nor region and also falls back to "en". An
    // explicit language ignores the list.
    const Case cases[] = {
        {AppLanguage::system, {}, "en"},
        {AppLanguage::system, {"zh-Hant-TW", "en"}, "zh-Hant"},
        {AppLanguage::system, {"zh-HK"}, "zh-Hant"},
        {AppLanguage::system, {"zh-CN"}, "zh-Hans"},
        {AppLanguage::system, {"zh"}, "en"},
        {AppLanguage::system, {"ja-JP"}, "ja"},
        {AppLanguage::system, {"fr-FR", "ja"}, "en"},
        {AppLanguage::japanese, {"en"}, "ja"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolved(c.language, c.preferred), c.expected);
}

TEST(PixelSizeTest, ScalesAndRefusesBadInput) {
    // 3 and 5 halved are 1.5 and 2.5, which become 2 and 3: halves go up, where rounding to even
    // would give 2 and 2.
    EXPECT_EQ(PixelSize::scaled(3, 5, 0.5, false), (PixelSize{2, 3}));
    // 100 * 0.0001 is 0.01, which would round to zero, so a side is held at 1 pixel or more.
    EXPECT_EQ(PixelSize::scaled(100, 100, 0.0001, false), (PixelSize{1, 1}));
    // The last argument permits enlarging. Without it a factor of 2 leaves the size as it was.
    EXPECT_EQ(PixelSize::scaled(100, 50, 2, false), (PixelSize{100, 50}));
    EXPECT_EQ(PixelSize::scaled(100, 50, 2, true), (PixelSize{200, 100}));
    EXPECT_THROW(PixelSize::scaled(3, 5, 0, false), CodecError);
    EXPECT_THROW(PixelSize::scaled(0, 5, 1, false), CodecError);
    EXPECT_THROW(PixelSize::scaled(3, 5, std::nan(""), false), CodecError);
    // 2^62 * 4 is 2^64, beyond a signed 64-bit integer, so the range has to be checked before the
    // product is converted back.
    EXPECT_THROW(PixelSize::scaled(1LL << 62, 5, 4.0, true), CodecError);
}

TEST(CodecErrorTest, Descriptions) {
    EXPECT_EQ(CodecError::unsupportedFormat("heic").errorDescription(), "No encoder available for heic on this system");
    EXPECT_EQ(CodecError::invalidInput().errorDescription(), "Invalid or incomplete image");
    EXPECT_EQ(CodecError::unsupportedFrames().errorDescription(), "animation_output_required");
}

}  // namespace
}  // namespace mirelo
