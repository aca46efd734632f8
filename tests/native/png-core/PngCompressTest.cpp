// mirl_png_compress on still images: arguments, never growing, lossless identity, palettes, 16-bit, corruption.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "IccProfiles.h"
#include "OptimizerHarness.h"
#include "PngFixtures.h"
#include <zlib.h>

#include <algorithm>

namespace mirelo::testing {
namespace {

using png::chunkType;

// Runs mirl_png_compress over generated PNGs and decodes the results with libpng to compare
// pixels. Where level 5 pixels are compared they must be exact, lower levels may alter 8-bit
// colours within an error bound, and 16-bit images must stay exact. The output may not be larger
// than the input. Bad arguments give an error status, while a damaged file behind a valid
// signature counts as a success that returns the input bytes.
TEST(PngCompress, RefusesBadArguments) {
    const Bytes file = writeRgba8(4, 4, noiseImage(4, 4, 1, false));
    struct Case {
        const char* name;
        const uint8_t* data;
        size_t length;
        int32_t level;
        int32_t status;
    };
    // At 33 bytes this passes the length check that refuses 32, so the call gets as far as looking
    // at the content and reports a different status.
    const Bytes notPng(33, 'x');
    const Case cases[] = {
        {"null data", nullptr, file.size(), 3, MIRL_PNG_INVALID_ARGUMENT},
        {"level 0", file.data(), file.size(), 0, MIRL_PNG_INVALID_ARGUMENT},
        {"level 6", file.data(), file.size(), 6, MIRL_PNG_INVALID_ARGUMENT},
        {"shorter than any PNG", file.data(), 32, 3, MIRL_PNG_INVALID_ARGUMENT},
        {"not a PNG", notPng.data(), notPng.size(), 3, MIRL_PNG_INVALID_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start with junk values, so the checks below prove that a failing call
        // resets them.
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        size_t length = 777;
        EXPECT_EQ(mirl_png_compress(c.data, c.length, c.level, &out, &length), c.status);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0u);
    }
    uint8_t* out = nullptr;
    size_t length = 777;
    // Without an out pointer the call fails before it touches length, which keeps its 777.
    EXPECT_EQ(mirl_png_compress(file.data(), file.size(), 3, nullptr, &length), MIRL_PNG_INVALID_ARGUMENT);
    EXPECT_EQ(length, 777u);
    EXPECT_EQ(mirl_png_compress(file.data(), file.size(), 3, &out, nullptr), MIRL_PNG_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    mirl_png_free(nullptr);
}

// Many colour types and depths, with content that leaves room for reductions.
std::vector<PngSpec> losslessCases() {
    std::vector<PngSpec> cases;
    // The odd width of 37 leaves partly used bytes at low depths: a 2-bit row needs 74 bits and so
    // takes 10 bytes with 6 bits spare. The fill function receives a byte index, not a pixel
    // index.
    auto add = [&](int colorType, int depth, bool interlaced, auto fill, Bytes palette = {}, Bytes trns = {}) {
        PngSpec s;
        s.width = 37;
        s.height = 23;
        s.colorType = colorType;
        s.bitDepth = depth;
        s.interlaced = interlaced;
        // The interlace field stays 0 even for interlaced cases, because the rows are stored whole
        // and libpng splits them into passes when writing.
        png::ImageHeader h{s.width, s.height, std::uint8_t(depth), std::uint8_t(colorType), 0, 0, 0};
        const std::size_t rowBytes = h.rowBytes(s.width);
        s.rows.resize(rowBytes * s.height);
        for (std::size_t i = 0; i < s.rows.size(); ++i) s.rows[i] = fill(i, rowBytes);
        s.palette = std::move(palette);
        s.transparency = std::move(trns);
        cases.push_back(std::move(s));
    };
    auto noisy = [](std::size_t i, std::size_t) { return std::uint8_t((i * 2654435761u) >> 13); };
    auto smooth = [](std::size_t i, std::size_t rowBytes) { return std::uint8_t(i % rowBytes / 2 + i / rowBytes); };
    // Every fourth byte is an alpha of 255, and i / 4 gives the three colour bytes of a pixel the
    // same value, so both the alpha channel and the colour can be dropped without loss.
    auto opaqueRgba = [](std::size_t i, std::size_t) { return i % 4 == 3 ? 255 : std::uint8_t(i / 4 % 7 * 30); };
    auto greyRgb = [](std::size_t i, std::size_t) { return std::uint8_t(i / 3 % 50 * 5); };
    auto fewColours = [](std::size_t i, std::size_t) { return std::uint8_t((i / 3 % 5) * 60); };
    // Multiples of 17 are exactly the 4-bit grey levels widened to 8 bits, as 3 becomes 0x33 = 51,
    // so these samples fit a lower depth.
    auto greyMultiplesOf17 = [](std::size_t i, std::size_t) { return std::uint8_t(i % 16 * 17); };
    Bytes palette;
    for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {std::uint8_t(i * 16), std::uint8_t(255 - i * 9), 40});
    add(6, 8, false, noisy);
    add(6, 8, false, opaqueRgba);
    add(6, 8, true, smooth);
    add(2, 8, false, greyRgb);
    add(2, 8, false, fewColours);
    add(0, 8, false, greyMultiplesOf17);
    // The transparency is a 16-bit grey key of 34. The smooth fill does reach it, for example at
    // column 36 of row 16, where 36 / 2 + 16 = 34.
    add(0, 8, false, smooth, {}, {0, 34});
    add(0, 2, true, noisy);
    add(4, 8, false, smooth);
    // Each byte packs two indices: 0x12 holds 1 and 2, 0x30 holds 3 and 0. The three alpha entries
    // cover indices 0 to 2, which leaves index 3 opaque.
    add(3, 4, false, [](std::size_t i, std::size_t) { return std::uint8_t(i % 3 == 0 ? 0x12 : 0x30); }, palette,
        {0, 128, 255});
    add(3, 8, true, [](std::size_t i, std::size_t) { return std::uint8_t(i % 16); }, palette);
    add(2, 16, false, smooth);
    add(6, 16, true, noisy);
    add(0, 16, false, smooth);
    return cases;
}

TEST(PngCompress, LosslessLevelKeepsPixelsAndNeverGrows) {
    for (const auto& rule : losslessCases()) {
        SCOPED_TRACE("colour type " + std::to_string(rule.colorType) + " depth " + std::to_string(rule.bitDepth) +
                     (rule.interlaced ? " interlaced" : ""));
        const Bytes file = writePng(rule);
        const auto before = decodePng(file);
        ASSERT_TRUE(before);
        for (int level : {5, 1}) {
            const auto out = compressPng(file, level);
            ASSERT_TRUE(out);
            EXPECT_LE(out->size(), file.size());
            const auto after = decodePng(*out);
            ASSERT_TRUE(after);
            if (rule.bitDepth == 16) {
                EXPECT_EQ(after->bitDepth, 16);
            }
            // Level 1 may change 8-bit colours, so for those images only the size and a successful
            // decode are checked.
            if (level == 5 || rule.bitDepth == 16) {
                EXPECT_EQ(after->rgba, before->rgba);
            }
        }
    }
}

TEST(PngCompress, NeverGrowsOnNoise) {
    for (bool alpha : {false, true}) {
        const Bytes file = writeRgba8(64, 48, noiseImage(64, 48, 9, alpha));
        for (int level = 1; level <= 5; ++level) {
            const auto out = compressPng(file, level);
            ASSERT_TRUE(out);
            EXPECT_LE(out->size(), file.size()) << level;
            EXPECT_TRUE(decodePng(*out));
        }
    }
}

TEST(PngCompress, FewColoursBecomeAnExactPalette) {
    Bytes rgba(40 * 30 * 4);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < 40 * 30; ++i) {
        state = state * 1664525u + 1013904223u;
        // c takes at most 100 values from 0 to 198 and alpha takes two, so there are no more than
        // 200 distinct colours. They fit a 256-entry palette, which is why exact pixels are
        // expected even at level 2.
        const std::uint8_t c = std::uint8_t((state >> 16) % 100 * 2);
        rgba[i * 4] = c, rgba[i * 4 + 1] = std::uint8_t(255 - c), rgba[i * 4 + 2] = 9;
        rgba[i * 4 + 3] = i % 5 ? 255 : 100;
    }
    const Bytes file = writeRgba8(40, 30, rgba);
    const auto out = compressPng(file, 2);
    ASSERT_TRUE(out);
    const auto decoded = decodePng(*out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->colorType, 3);
    EXPECT_EQ(decoded->rgba, rgba);
}

TEST(PngCompress, LossyLevelsStayCloseOnPhotos) {
    const Bytes rgba = gradientImage(96, 64);
    const Bytes file = writeRgba8(96, 64, rgba);
    for (int level = 1; level <= 4; ++level) {
        const auto out = compressPng(file, level);
        ASSERT_TRUE(out);
        EXPECT_LT(out->size(), file.size());
        const auto decoded = decodePng(*out);
        ASSERT_TRUE(decoded);
        double sum = 0;
        for (std::size_t i = 0; i < rgba.size(); ++i) sum += std::pow(double(rgba[i]) - decoded->rgba[i], 2);
        // This is the root mean square over all four channels, and an intact alpha lowers it: an
        // error of 9 in every colour byte gives sqrt(243 / 4), about 7.8, and passes, while 10
        // gives about 8.7 and fails.
        EXPECT_LT(std::sqrt(sum / double(rgba.size())), 8.0) << level;
    }
}

TEST(PngCompress, SixteenBitStaysSixteenBitAtEveryLevel) {
    PngSpec rule;
    rule.width = 20;
    rule.height = 10;
    rule.colorType = 2;
    rule.bitDepth = 16;
    rule.rows.assign(20 * 10 * 6, 0);
    // Samples are big-endian, so even bytes are the high halves: the image holds four greys,
    // 0x0000 to 0x0300 in steps of 0x0100. So few colours would suit a palette, which would lose
    // the 16-bit depth.
    for (std::size_t i = 0; i < rule.rows.size(); ++i) rule.rows[i] = std::uint8_t(i % 2 ? 0 : i / 6 % 4);
    const Bytes file = writePng(rule);
    const auto before = decodePng(file);
    for (int level = 1; level <= 5; ++level) {
        const auto out = compressPng(file, level);
        ASSERT_TRUE(out);
        const auto after = decodePng(*out);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->bitDepth, 16);
        EXPECT_EQ(after->rgba, before->rgba);
    }
}

TEST(PngCompress, GreyProfileStaysOnGreyPixelsAtEveryLevel) {
    // Grey with alpha in a handful of values: a palette would hold them, but the grey profile must not land
    // on a palette (colour) file.
    PngSpec rule;
    rule.width = 40;
    rule.height = 30;
    rule.colorType = 4;
    rule.iccProfile = greyProfile(1.8);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < 40 * 30; ++i) {
        state = state * 1664525u + 1013904223u;
        // Four greys times two alpha values give at most eight combinations.
        rule.rows.push_back(std::uint8_t((state >> 24) % 4 * 60));
        rule.rows.push_back((state >> 20) % 2 ? 255 : 90);
    }
    const Bytes file = writePng(rule);
    // writePng returns an empty vector when libpng raises an error while writing.
    ASSERT_FALSE(file.empty());
    // Strict decoding turns libpng's benign errors into failures, so a profile it objects to
    // cannot pass with a mere warning.
    const auto before = decodePng(file, true);
    ASSERT_TRUE(before);
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const auto out = compressPng(file, level);
        ASSERT_TRUE(out);
        const auto after = decodePng(*out, true);
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->colorType == 0 || after->colorType == 4) << after->colorType;
        const auto types = chunkTypes(*out);
        EXPECT_NE(std::find(types.begin(), types.end(), chunkType("iCCP")), types.end());
        if (level == 5) EXPECT_EQ(after->rgba, before->rgba);
    }
}

TEST(PngCompress, CorruptFilesComeBackUnchanged) {
    const Bytes good = writeRgba8(30, 20, noiseImage(30, 20, 4, true));
    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"truncated", Bytes(good.begin(), good.begin() + good.size() / 2)});
    Bytes badCrc = good;
    // IEND fills the last 12 bytes and the IDAT CRC the 4 before them, so this byte lies in the
    // last 4 bytes of the compressed data.
    badCrc.at(good.size() - 20) ^= 0x55;
    cases.push_back({"damaged data", badCrc});
    Bytes huge;
    png::appendSignature(huge);
    // Each side is the largest the format allows, so only the product is absurd: at 4 bytes per
    // pixel it comes to nearly 2^64 bytes.
    png::appendChunk(huge, png::types::IHDR, png::serialize(png::ImageHeader{0x7FFFFFFF, 0x7FFFFFFF, 8, 6, 0, 0, 0}));
    const std::uint8_t tinyStream[] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    png::appendChunk(huge, png::types::IDAT, tinyStream);
    png::appendChunk(huge, png::types::IEND, {});
    cases.push_back({"huge dimensions", huge});
    Bytes garbage(good.begin(), good.begin() + 8);
    for (int i = 0; i < 200; ++i) garbage.push_back(std::uint8_t(i * 31));
    cases.push_back({"garbage after signature", garbage});
    Bytes badFilter;
    png::appendSignature(badFilter);
    png::appendChunk(badFilter, png::types::IHDR, png::serialize(png::ImageHeader{2, 2, 8, 0, 0, 0, 0}));
    // Each row is a filter byte and two grey samples. The stream and the CRCs are built correctly,
    // so the fault shows up only when rows are unfiltered.
    const std::uint8_t rawRows[] = {9, 1, 2, 0, 3, 4};  // filter type 9 does not exist
    // compress reads bound as the capacity and overwrites it with the real length, hence the
    // resize afterwards.
    uLongf bound = 64;
    Bytes stream(bound);
    compress(stream.data(), &bound, rawRows, sizeof rawRows);
    stream.resize(bound);
    png::appendChunk(badFilter, png::types::IDAT, stream);
    png::appendChunk(badFilter, png::types::IEND, {});
    cases.push_back({"unknown filter", badFilter});
    for (const auto& [name, file] : cases) {
        for (int level : {2, 5}) {
            const auto out = compressPng(file, level);
            ASSERT_TRUE(out) << name;
            EXPECT_EQ(*out, file) << name << " level " << level;
        }
    }
}

TEST(PngCompress, PaletteFilesCarryMetadataChunks) {
    PngSpec rule;
    rule.width = 64;
    rule.height = 64;
    rule.colorType = 2;
    rule.rows.assign(64 * 64 * 3, 0);
    std::uint32_t state = 7;
    for (std::size_t p = 0; p < 64 * 64; ++p) {
        state = state * 1664525u + 1013904223u;
        // All three channels use the same random value and differ by a fixed 20 per channel, so
        // 4096 pixels share four colours and a palette pays off.
        for (int ch = 0; ch < 3; ++ch) rule.rows[p * 3 + ch] = std::uint8_t((state >> 28) % 4 * 60 + ch * 20);
    }
    rule.texts = {{"Comment", "kept by the caller's choice"}};
    const Bytes file = writePng(rule);
    const auto out = compressPng(file, 3);
    ASSERT_TRUE(out);
    const auto types = chunkTypes(*out);
    // Index 0 is IHDR, so the text chunk must come directly after it and ahead of the palette.
    EXPECT_EQ(types[1], chunkType("tEXt"));
    EXPECT_NE(std::find(types.begin(), types.end(), png::types::PLTE), types.end());
}

}  // namespace
}  // namespace mirelo::testing
