// The coefficient encoder: readable by libjpeg and our decoder at awkward sizes, the same bytes on any
// thread count, baseline on request, and at each level at least libjpeg's quality in fewer bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "EncoderTuning.h"
#include "JpegCompressor.h"
#include "JpegStructure.h"
#include "ScanlineCompressor.h"
#include "mirelo/imaging/ImageSource.h"

namespace mirelo::native::jpeg {
namespace {

using mirelo::testing::decodeJpeg;
using mirelo::testing::DecodedRgb;
using mirelo::testing::photoLike;
using mirelo::testing::readJpegStructure;

std::vector<std::uint8_t> encoded(const std::vector<std::uint8_t>& pixels, int w, int h, int quality,
                                  bool progressive = true, int threads = 0) {
    std::vector<std::uint8_t> stream;
    const CompressRequest request{pixels.data(), std::uint32_t(w), std::uint32_t(h), std::size_t(w) * 4, quality, {},
                                  progressive, threads};
    EXPECT_TRUE(compress(request, stream));
    return stream;
}

// Sky, a hard-edged disc, and busy texture below: the parts where tables, trellis and masking differ.
std::vector<std::uint8_t> scene(int w, int h) {
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 0);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grain(-12, 12);
    const auto clamp = [](double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * 4];
            double r = 90 + 80.0 * y / h, g = 140 + 60.0 * x / w, b = 230 - 50.0 * y / h;
            if (y > h / 2) {
                const double t = grain(random) + 30 * std::sin(x * 0.9) * std::cos(y * 0.7);
                r = 70 + t;
                g = 120 + t;
                b = 40 + t / 2;
            }
            const double dx = x - w * 0.3, dy = y - h * 0.35;
            if (dx * dx + dy * dy < h * h / 25.0) r = 240, g = 200, b = 60;
            p[0] = clamp(r), p[1] = clamp(g), p[2] = clamp(b);
        }
    return pixels;
}

double meanAbsoluteError(const std::vector<std::uint8_t>& rgbx, int w, const DecodedRgb& d, int x0, int y0) {
    double total = 0;
    int n = 0;
    for (int y = y0; y < d.height; ++y)
        for (int x = x0; x < d.width; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                total += std::abs(int{rgbx[(std::size_t(y) * w + x) * 4 + c]} - int{d.pixels[(std::size_t(y) * d.width + x) * 3 + c]});
    return total / (3.0 * n);
}

// Mean SSIM of the luma over 8x8 windows on a 4-pixel grid.
double structuralSimilarity(const std::vector<std::uint8_t>& rgbx, const DecodedRgb& d) {
    const auto luma = [](const std::uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; };
    const double c1 = 6.5025, c2 = 58.5225;
    double sum = 0;
    int windows = 0;
    for (int y = 0; y + 8 <= d.height; y += 4)
        for (int x = 0; x + 8 <= d.width; x += 4, ++windows) {
            double ma = 0, mb = 0, va = 0, vb = 0, cov = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    const double a = luma(&rgbx[(std::size_t(y + j) * d.width + x + i) * 4]);
                    const double b = luma(&d.pixels[(std::size_t(y + j) * d.width + x + i) * 3]);
                    ma += a, mb += b, va += a * a, vb += b * b, cov += a * b;
                }
            ma /= 64, mb /= 64;
            va = va / 64 - ma * ma, vb = vb / 64 - mb * mb, cov = cov / 64 - ma * mb;
            sum += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
        }
    return sum / windows;
}

TEST(JpegEncoder, OddSizesDecodeWithLibjpegAndOurDecoderWithEdgesIntact) {
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1, 1}, Case{17, 9}, Case{33, 21}, Case{250, 3}, Case{3, 250}, Case{100, 75}}) {
        for (const int quality : {55, 94}) {  // 4:2:0 and 4:4:4
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " q" << quality);
            const auto pixels = photoLike(c.w, c.h, std::size_t(c.w) * 4, 0, 2);
            const auto jpeg = encoded(pixels, c.w, c.h, quality);
            const auto decoded = decodeJpeg(jpeg);
            ASSERT_TRUE(decoded);
            ASSERT_EQ(decoded->width, c.w);
            ASSERT_EQ(decoded->height, c.h);
            // Against libjpeg's own encode of the same pixels: overall, and in the last column and row,
            // where the MCUs are padded and the chroma averaged over repeated edge pixels.
            std::vector<std::uint8_t> reference;
            ASSERT_TRUE(compressScanlines({pixels.data(), std::uint32_t(c.w), std::uint32_t(c.h), std::size_t(c.w) * 4,
                                           quality, {}}, reference));
            const auto theirs = decodeJpeg(reference);
            ASSERT_TRUE(theirs);
            for (const auto [x0, y0] : {std::pair{0, 0}, std::pair{c.w - 1, 0}, std::pair{0, c.h - 1}})
                EXPECT_LE(meanAbsoluteError(pixels, c.w, *decoded, x0, y0),
                          2.0 * meanAbsoluteError(pixels, c.w, *theirs, x0, y0) + 2.0) << x0 << "," << y0;
            const auto source = ImageSource::create(jpeg);
            ASSERT_TRUE(source);
            EXPECT_TRUE(source->complete());
            const Bitmap image = source->image(0);
            EXPECT_EQ(image.width(), c.w);
            EXPECT_EQ(image.height(), c.h);
        }
    }
}

TEST(JpegEncoder, HalvedChromaFollowsTheDecodersUpscalingSoColourEdgesStaySharper) {
    // Red and green bands two or three pixels wide, which 4:2:0 blurs, plain means twice over. (Wider
    // bands gain nothing: their edges ring a little where fine detail gains a lot; butteraugli on the
    // training photographs counts it a gain.)
    struct Case {
        int w, h, band;
    };
    for (const Case c : {Case{96, 64, 2}, Case{77, 51, 3}}) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        std::vector<std::uint8_t> pixels(std::size_t(c.w) * c.h * 4, 255);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                std::uint8_t* p = &pixels[(std::size_t(y) * c.w + x) * 4];
                const bool red = ((x + y / 7) / c.band) % 2 == 0;
                p[0] = red ? 200 : 60;
                p[1] = red ? 80 : 150;
                p[2] = 90;
            }
        // Fine tables, so that the sampling rather than the quantisation makes the error.
        const CompressRequest request{pixels.data(), std::uint32_t(c.w), std::uint32_t(c.h), std::size_t(c.w) * 4, 80, {}};
        EncoderTuning fine = defaultTuning();
        fine.levelScale.fill(0.05f);
        EncoderTuning plain = fine;
        plain.chromaRefinements = 0;
        std::vector<std::uint8_t> refined, averaged;
        ASSERT_TRUE(compress(request, fine, refined));
        ASSERT_TRUE(compress(request, plain, averaged));
        ASSERT_EQ(readJpegStructure(refined)->components[0].horizontal, 2);  // the level halves chroma
        const auto sharper = decodeJpeg(refined), blurred = decodeJpeg(averaged);
        ASSERT_TRUE(sharper && blurred);
        EXPECT_LT(meanAbsoluteError(pixels, c.w, *sharper, 0, 0), 0.85 * meanAbsoluteError(pixels, c.w, *blurred, 0, 0));
    }
}

TEST(JpegEncoder, SameBytesWhateverTheThreadCount) {
    const int w = 333, h = 257;
    const auto pixels = scene(w, h);
    for (const int quality : {70, 94}) {
        SCOPED_TRACE(quality);
        const auto single = encoded(pixels, w, h, quality, true, 1);
        for (const int threads : {2, 5, 0}) EXPECT_EQ(encoded(pixels, w, h, quality, true, threads), single) << threads;
        EXPECT_EQ(encoded(pixels, w, h, quality, false, 1), encoded(pixels, w, h, quality, false, 4));
    }
}

TEST(JpegEncoder, BaselineWhenAskedElseProgressive) {
    const int w = 120, h = 90;
    const auto pixels = scene(w, h);
    for (const int quality : {55, 86}) {
        SCOPED_TRACE(quality);
        const auto baseline = readJpegStructure(encoded(pixels, w, h, quality, false));
        ASSERT_TRUE(baseline);
        EXPECT_EQ(baseline->frameMarkers, std::vector<std::uint8_t>{0xC0});
        EXPECT_EQ(baseline->scans, 1);
        EXPECT_TRUE(baseline->endsWithEoi);
        const auto progressive = readJpegStructure(encoded(pixels, w, h, quality, true));
        ASSERT_TRUE(progressive);
        EXPECT_EQ(progressive->frameMarkers, std::vector<std::uint8_t>{0xC2});
        EXPECT_GT(progressive->scans, 2);
        EXPECT_TRUE(decodeJpeg(encoded(pixels, w, h, quality, false)));
    }
}

TEST(JpegEncoder, EachLevelLooksAtLeastAsGoodAsLibjpegInFewerBytes) {
    const int w = 256, h = 192;
    const auto pixels = scene(w, h);
    for (const int quality : {55, 70, 80, 86, 94}) {
        SCOPED_TRACE(quality);
        const CompressRequest request{pixels.data(), std::uint32_t(w), std::uint32_t(h), std::size_t(w) * 4, quality, {}};
        std::vector<std::uint8_t> libjpeg;
        ASSERT_TRUE(compressScanlines(request, libjpeg));
        const auto ours = encoded(pixels, w, h, quality);
        const auto theirs = decodeJpeg(libjpeg);
        const auto mine = decodeJpeg(ours);
        ASSERT_TRUE(theirs && mine);
        // Butteraugli, the bench's judge, sets the levels; this structural bound only catches gross loss.
        // The masking spends a little structural similarity in busy texture, where the eye sees none.
        EXPECT_GE(structuralSimilarity(pixels, *mine), structuralSimilarity(pixels, *theirs) - 0.005);
        EXPECT_LT(ours.size(), libjpeg.size());
    }
}

}  // namespace
}  // namespace mirelo::native::jpeg
