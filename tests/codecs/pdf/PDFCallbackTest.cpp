// The image and cancel callbacks the codec hands the optimiser.
#include "PDFCompressionCallbacks.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace mirelo::testing {
namespace {

// What the callback reported through its result and output arguments. Sizes and length stay 0 if
// it wrote nothing.
struct Answer {
    std::int32_t result;
    std::int32_t width = 0, height = 0;
    std::size_t length = 0;
};

// Sends a uniform square image through the callback, drawn at the same number of points both ways.
// An empty icc is passed as a null pointer with length 0, meaning no profile.
Answer reencode(Quality quality, CancellationFlag& flag, int side, int components, double drawn,
                const std::vector<std::uint8_t>& icc = {}) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * components, 128);
    pdf::PDFCompressionContext context{quality, flag};
    std::uint8_t* data = nullptr;
    Answer answer{};
    answer.result = pdf::reencodeImage(&context, pixels.data(), pixels.size(), side, side, components,
                                       icc.empty() ? nullptr : icc.data(), icc.size(), drawn, drawn, &data,
                                       &answer.length, &answer.width, &answer.height);
    if (data != nullptr) {
        // FF D8 is the JPEG start marker, so any data handed back must be a JPEG.
        EXPECT_EQ(data[0], 0xFF);
        EXPECT_EQ(data[1], 0xD8);
    }
    // The returned buffer belongs to the caller and is released with free, which also accepts the
    // null left when nothing was produced.
    std::free(data);
    return answer;
}

struct ScaleCase {
    Quality quality;
    double drawnPoints;
    std::int32_t side;
};

TEST(ImageCallback, ScalesToTheLevelsResolutionOnlyBelowFourFifths) {
    // 72 points are one inch, so the sides show 100, 150 and 200 pixels per inch for the first
    // three levels. At 576 points, or 8 inches, the smallest level wants 800 of 1000 pixels,
    // exactly four fifths, and leaves the size alone. At 575 points it wants 798.6, so the image
    // is scaled to 799.
    const std::vector<ScaleCase> cases{
        {Quality::smallest, 72, 100},  {Quality::compact, 72, 150},   {Quality::balanced, 72, 200},
        {Quality::detailed, 72, 1000}, {Quality::smallest, 576, 1000}, {Quality::smallest, 575, 799},
    };
    for (const ScaleCase& c : cases) {
        CancellationFlag flag;
        const Answer answer = reencode(c.quality, flag, 1000, 3, c.drawnPoints);
        EXPECT_EQ(answer.result, 1);
        EXPECT_EQ(answer.width, c.side) << "level " << rawValue(c.quality) << " at " << c.drawnPoints << " pt";
        EXPECT_EQ(answer.height, c.side);
        EXPECT_GT(answer.length, 0u);
    }
}

// Takes over the profile and closes it. The first save has no buffer and only reports the size;
// the second fills the bytes.
std::vector<std::uint8_t> savedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

TEST(ImageCallback, ProfilesThatDoNotFitLeaveTheImage) {
    CancellationFlag flag;
    const auto srgb = savedProfile(cmsCreate_sRGBProfile());
    EXPECT_EQ(reencode(Quality::smallest, flag, 50, 3, 72, srgb).result, 1);
    EXPECT_EQ(reencode(Quality::smallest, flag, 50, 1, 72, srgb).result, 0);  // colour profile on grey pixels
    // 200 equal bytes are no profile at all. The result is 0, image left as it is, and not an
    // error code.
    EXPECT_EQ(reencode(Quality::smallest, flag, 50, 3, 72, std::vector<std::uint8_t>(200, 7)).result, 0);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const auto grey = savedProfile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    // The curve can be freed here because the grey profile has its own copy.
    cmsFreeToneCurve(gamma);
    EXPECT_EQ(reencode(Quality::smallest, flag, 50, 1, 72, grey).result, 1);
}

TEST(ImageCallback, CancellationAndBadArguments) {
    CancellationFlag flag;
    // The context refers to the caller's flag and does not copy it, so the cancel further down is
    // seen through the same context.
    pdf::PDFCompressionContext context{Quality::smallest, flag};
    EXPECT_EQ(pdf::isCancelled(&context), 0);
    std::uint8_t pixel[3] = {1, 2, 3};
    std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::int32_t width = 0, height = 0;
    // -6 is the answer to unusable arguments: no pixels, no context, and 2 bytes where one RGB
    // pixel needs 3.
    EXPECT_EQ(pdf::reencodeImage(&context, nullptr, 3, 1, 1, 3, nullptr, 0, 1, 1, &data, &length, &width, &height), -6);
    EXPECT_EQ(pdf::reencodeImage(nullptr, pixel, 3, 1, 1, 3, nullptr, 0, 1, 1, &data, &length, &width, &height), -6);
    EXPECT_EQ(pdf::reencodeImage(&context, pixel, 2, 1, 1, 3, nullptr, 0, 1, 1, &data, &length, &width, &height), -6);
    flag.cancel();
    EXPECT_EQ(pdf::isCancelled(&context), 1);
    // The arguments are valid this time, so -5 comes from the cancellation alone. No buffer was
    // handed out, which leaves nothing to free.
    EXPECT_EQ(pdf::reencodeImage(&context, pixel, 3, 1, 1, 3, nullptr, 0, 1, 1, &data, &length, &width, &height), -5);
    EXPECT_EQ(data, nullptr);
}

}  // namespace
}  // namespace mirelo::testing
