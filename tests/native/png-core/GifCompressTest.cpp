// mirl_gif_compress and its LZW coder: frames, timing, looping, metadata, palettes and corrupt input.
#include <gtest/gtest.h>

#include <cstring>

#include "../../../src/native/png-core/GifLzw.h"
#include "OptimizerHarness.h"
#include "PngFixtures.h"

namespace mirelo::testing {
namespace {

using Palette = std::vector<std::array<std::uint8_t, 3>>;

// Checks the LZW coder alone, then whole files: a GifSpec is written by writeGif, shrunk by
// compressGif and read back by decodeGif, next to the decoded source. Pixels are the usual measure
// because the optimiser may merge, drop or renumber table entries; indices are compared where
// their numbering is itself under test. Level 5 must keep every colour exactly, while lower levels
// may shift colours slightly. The last test also calls mirl_gif_compress directly to see its
// status codes and cleared outputs.
TEST(GifLzw, RoundTripsEveryCodeSizeAndLongRuns) {
    for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize) {
        Bytes indices(70'000);
        // Restarted for each code size, so every size gets the same underlying noise.
        std::uint32_t state = 99;
        for (std::size_t i = 0; i < indices.size(); ++i) {
            // Blocks of 5000 take turns: even ones hold runs of 300 equal values, odd ones noise.
            // With code size 2, index 700 gives 700 / 300 = 2, and from index 5000 the noise
            // begins. The modulo keeps each value below 2^minCodeSize, as the encoder's alphabet
            // requires.
            state = state * 1664525u + 1013904223u;
            // Alternate noise and runs so the dictionary fills up and is cleared several times.
            indices[i] = std::uint8_t(((i / 5000) % 2 ? (state >> 20) : (i / 300)) % (1u << minCodeSize));
        }
        const Bytes codes = pngcore::lzwEncode(indices, minCodeSize);
        const auto decoded = pngcore::lzwDecode(codes, minCodeSize, indices.size() + 1);
        ASSERT_TRUE(decoded) << minCodeSize;
        // Matching indices alone would not prove that the encoder wrote the end code.
        EXPECT_TRUE(decoded->reachedEnd);
        EXPECT_EQ(decoded->indices, indices) << minCodeSize;
    }
}

TEST(GifLzw, DecodesWhatGiflibWrites) {
    GifSpec rule;
    rule.width = 300;
    rule.height = 200;
    // Red alone already makes all 256 entries distinct, so there are no duplicates to merge.
    for (int i = 0; i < 256; ++i) rule.globalPalette.push_back({std::uint8_t(i), std::uint8_t(255 - i), 7});
    GifFrame frame{0, 0, 300, 200, {}, {}, 0, -1};
    frame.indices.resize(300 * 200);
    // The square grows slowly at first and fast later, so the data moves from runs to near noise:
    // indices 0 to 11 give 0, while index 1000 gives 7812, stored as 132. The largest square,
    // 59999 squared, still fits in 32 bits.
    for (std::size_t i = 0; i < frame.indices.size(); ++i) frame.indices[i] = std::uint8_t((i * i) >> 7);
    rule.frames = {frame};
    const Bytes file = writeGif(rule);
    const auto out = compressGif(file, 5, false);
    ASSERT_TRUE(out);
    const auto decoded = decodeGif(*out);
    ASSERT_TRUE(decoded);
    // Comparing indices rather than pixels also demands that the table keeps its order.
    EXPECT_EQ(decoded->frames[0].indices, frame.indices);
}

// Shared by several tests, which rely on its loop, its comment and its three differing frames.
// Frame f starts at (f, f) and measures 20 - f by 10 - f, so each one ends at the canvas's lower
// right corner. Only frame 1 has a transparent index and only frame 2 uses disposal 2, which shows
// up any mixing between frames.
GifSpec animatedSpec() {
    GifSpec rule;
    rule.width = 20;
    rule.height = 10;
    // Entries 1 and 3 are the same colour; entries 4 and 5 differ only slightly.
    rule.globalPalette = {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}, {200, 10, 10},
                          {100, 100, 100}, {101, 99, 100}, {5, 5, 250}, {255, 255, 255}};
    rule.loop = true;
    rule.comment = "made for a test";
    for (int f = 0; f < 3; ++f) {
        GifFrame frame{f, f, 20 - f, 10 - f, {}, {}, 10 * (f + 1), f == 1 ? 7 : -1, f == 2 ? 2 : 1};
        frame.indices.resize(std::size_t(frame.width) * frame.height);
        // As 5 and 8 share no factor, any eight pixels in a row use all eight entries: frame 0
        // begins 0 5 2 7 4 1 6 3. The duplicate, near-equal and transparent entries are thus all
        // in use.
        for (std::size_t i = 0; i < frame.indices.size(); ++i) frame.indices[i] = std::uint8_t((i * 5 + f) % 8);
        rule.frames.push_back(frame);
    }
    return rule;
}

TEST(GifCompress, FramesTimingLoopAndColoursSurvive) {
    const Bytes file = writeGif(animatedSpec());
    // The source goes through the same decoder as the result, so both sides are compared in the
    // same form.
    const auto source = decodeGif(file);
    ASSERT_TRUE(source);
    for (int level = 1; level <= 5; ++level) {
        const auto out = compressGif(file, level, false);
        ASSERT_TRUE(out) << level;
        EXPECT_LE(out->size(), file.size());
        const auto decoded = decodeGif(*out);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->loop);
        EXPECT_FALSE(decoded->hasComment);
        ASSERT_EQ(decoded->frames.size(), source->frames.size());
        for (std::size_t f = 0; f < source->frames.size(); ++f) {
            const auto& a = source->frames[f];
            const auto& b = decoded->frames[f];
            // Position, size and timing must match at every level; only colours have any leeway.
            EXPECT_EQ(std::tie(a.left, a.top, a.width, a.height, a.delay, a.disposal, a.interlaced),
                      std::tie(b.left, b.top, b.width, b.height, b.delay, b.disposal, b.interlaced));
            ASSERT_EQ(a.pixels.size(), b.pixels.size());
            for (std::size_t i = 0; i < a.pixels.size(); ++i) {
                // Alpha has no tolerance: a lossy level may not make a pixel transparent or
                // opaque.
                EXPECT_EQ(a.pixels[i][3], b.pixels[i][3]);
                for (int ch = 0; ch < 3; ++ch) {
                    // Level 5 keeps every colour; lossy levels only move entries onto a near neighbour.
                    if (level == 5) {
                        EXPECT_EQ(a.pixels[i][ch], b.pixels[i][ch]);
                    } else {
                        // The bytes are promoted to int before subtracting, so the difference can
                        // be negative and abs works as intended.
                        EXPECT_LE(std::abs(a.pixels[i][ch] - b.pixels[i][ch]), 16);
                    }
                }
            }
        }
    }
}

TEST(GifCompress, CommentsSurviveOnlyWithMetadata) {
    const Bytes file = writeGif(animatedSpec());
    const auto kept = compressGif(file, 5, true);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(decodeGif(*kept)->hasComment);
    const auto dropped = compressGif(file, 5, false);
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(decodeGif(*dropped)->hasComment);
    // Looping changes playback, so it must survive even when metadata is dropped.
    EXPECT_TRUE(decodeGif(*dropped)->loop);
}

// The normal control payload is 4 bytes; 5 gives the unusual block. Both tests need the same
// picture, so that only the block size decides whether the local table can go.
GifSpec localTableSpec(int controlPayloadSize) {
    GifSpec rule;
    rule.width = 8;
    rule.height = 4;
    rule.globalPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    GifFrame frame{0, 0, 8, 4, {}, {}, 5, 2};
    // The local table reorders global colours; entry 2 is transparent.
    frame.localPalette = {{0, 0, 255}, {255, 0, 0}, {9, 9, 9}, {0, 0, 0}};
    frame.controlPayloadSize = controlPayloadSize;
    // The indices begin 2 1 3 2 3 1: transparent, red, black, transparent, black, red. Local entry
    // 0, blue, is never drawn.
    for (int i = 0; i < 32; ++i) frame.indices.push_back(std::uint8_t(i % 3 == 0 ? 2 : i % 2 ? 1 : 3));
    rule.frames = {frame};
    return rule;
}

TEST(GifCompress, LocalTableOfGlobalColoursIsDropped) {
    const Bytes file = writeGif(localTableSpec(4));
    const auto out = compressGif(file, 5, false);
    ASSERT_TRUE(out);
    const auto decoded = decodeGif(*out);
    ASSERT_TRUE(decoded);
    const auto& frame = decoded->frames[0];
    EXPECT_FALSE(frame.hasLocalTable);
    // Renumbering onto the global table must not alter the picture, transparent pixels included.
    EXPECT_EQ(frame.pixels, decodeGif(file)->frames[0].pixels);
    // Blue and red and black are global entries 3, 1 and 0, so green (2) is the first one free.
    for (std::size_t i = 0; i < frame.indices.size(); ++i)
        EXPECT_EQ(frame.indices[i], i % 3 == 0 ? 2 : i % 2 ? 1 : 0);
}

// A frame of four colours, noisy, whose small local table names colours the 256-entry global table also has:
// on the global table its codes would start at 9 bits instead of 3.
Bytes fewColoursOnAFullGlobalTable() {
    GifSpec rule;
    rule.width = 64;
    rule.height = 48;
    for (int i = 0; i < 256; ++i) rule.globalPalette.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    GifFrame frame{0, 0, 64, 48, {}, {}, 0, -1};
    // Every local colour also exists globally, so dropping the table is possible and only its cost
    // speaks against it. The table itself takes 4 * 3 = 12 bytes.
    frame.localPalette = {rule.globalPalette[200], rule.globalPalette[31], rule.globalPalette[250],
                          rule.globalPalette[7]};
    std::uint32_t state = 99;
    // The top two bits pick one of the four entries, giving noise that LZW can hardly shorten, so
    // the width of the codes decides the size.
    for (int i = 0; i < 64 * 48; ++i) frame.indices.push_back(std::uint8_t((state = state * 1664525u + 1013904223u) >> 30));
    rule.frames = {frame};
    return writeGif(rule);
}

TEST(GifCompress, LocalTableStaysWhereTheGlobalOneWouldCostMore) {
    const Bytes file = fewColoursOnAFullGlobalTable();
    const auto source = decodeGif(file);
    ASSERT_TRUE(source);
    // The lowest and highest levels must both make this choice.
    for (int level : {1, 5}) {
        const auto out = compressGif(file, level, false);
        ASSERT_TRUE(out);
        EXPECT_LE(out->size(), file.size()) << "level " << level;
        const auto decoded = decodeGif(*out);
        ASSERT_TRUE(decoded);
        // The size check above would also pass if the table had been swapped for the global one at
        // no loss; this one pins the choice.
        EXPECT_TRUE(decoded->frames[0].hasLocalTable);
        if (level == 5) EXPECT_EQ(decoded->frames[0].pixels, source->frames[0].pixels);
    }
}

TEST(GifCompress, UnusualControlBlockKeepsItsFrameUntouched) {
    // A control block of 5 bytes cannot have its transparent index rewritten, so the frame must keep the
    // local table and indices it points into.
    const Bytes file = writeGif(localTableSpec(5));
    const auto source = decodeGif(file);
    ASSERT_TRUE(source);
    for (int level : {1, 5}) {
        const auto out = compressGif(file, level, false);
        ASSERT_TRUE(out);
        const auto decoded = decodeGif(*out);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->frames[0].hasLocalTable);
        // The indices must match even at level 1, where only the colours they point to may move.
        EXPECT_EQ(decoded->frames[0].indices, source->frames[0].indices);
        if (level == 5) {
            EXPECT_EQ(decoded->frames[0].pixels, source->frames[0].pixels);
        }
    }
}

TEST(GifCompress, LevelFiveStillMergesDuplicatesAndDropsUnusedLocalEntries) {
    GifSpec rule;
    rule.width = 4;
    rule.height = 4;
    GifFrame frame{0, 0, 4, 4, {}, {}, 0, -1};
    // Entries 0 and 2 are the same colour, entry 3 is never used and the black ones fill the table
    // up to eight.
    frame.localPalette = {{1, 2, 3}, {50, 60, 70}, {1, 2, 3}, {9, 9, 9}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // Cycling through 0, 1 and 2 uses both copies of the duplicate, so they have to be merged
    // before a table of two can do.
    for (int i = 0; i < 16; ++i) frame.indices.push_back(std::uint8_t(i % 3));
    rule.frames = {frame};
    // With no global table, loop or comment, the frame follows the 13-byte header directly. The
    // control block starts at 13, the descriptor at 21 and its packed byte is at 30, where the
    // last check reads the local-table flag and a size field of 0, meaning 2^(0+1) = 2 entries.
    const Bytes file = writeGif(rule);
    const auto out = compressGif(file, 5, false);
    ASSERT_TRUE(out);
    const auto decoded = decodeGif(*out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frames[0].pixels, decodeGif(file)->frames[0].pixels);
    // Two colours remain: the table shrinks to two entries (descriptor after the 8-byte control block).
    EXPECT_EQ((*out)[13 + 8 + 9] & 0x87, 0x80);
}

// Frames that use five entries of a 256-entry global table (one of them only as the transparent index): the
// table shrinks to eight entries, the codes start at 3 bits, and every pixel stays what it was.
TEST(GifCompress, GlobalTableShrinksToTheEntriesTheFramesUse) {
    GifSpec rule;
    rule.width = 40;
    rule.height = 30;
    rule.loop = true;
    for (int i = 0; i < 256; ++i) rule.globalPalette.push_back({std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i)});
    // With transparent index 9 in frame 1, the frames use entries 3, 9, 77, 200 and 250. Five do
    // not fit a table of four, so eight is the smallest possible. Entry 77 is in both frames and
    // must be counted once.
    const std::uint8_t first[] = {3, 77, 200}, second[] = {77, 250};
    for (int f = 0; f < 2; ++f) {
        GifFrame frame{0, 0, 40, 30, {}, {}, 10, f == 1 ? 9 : -1, 1};
        for (int i = 0; i < 40 * 30; ++i)
            frame.indices.push_back(f == 0 ? first[(i / 7) % 3] : i % 11 == 0 ? 9 : second[(i / 5) % 2]);
        rule.frames.push_back(frame);
    }
    const Bytes file = writeGif(rule);
    const auto source = decodeGif(file);
    ASSERT_TRUE(source);
    for (int level : {1, 5}) {
        SCOPED_TRACE(level);
        const auto out = compressGif(file, level, false);
        ASSERT_TRUE(out);
        // The mask keeps the global-table flag and the size field and ignores the other bits of
        // the packed byte.
        EXPECT_EQ((*out)[10] & 0x87, 0x82);  // a global table of 2^(2+1) entries
        // The table falls from 768 to 24 bytes. Being smaller by more than those 744 bytes means
        // the rest of the file has to shrink as well.
        EXPECT_LT(out->size(), file.size() - 3 * (256 - 8));
        const auto decoded = decodeGif(*out);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->frames.size(), 2u);
        for (std::size_t f = 0; f < 2; ++f) {
            EXPECT_FALSE(decoded->frames[f].hasLocalTable);
            // Level 1 may move an entry onto a near colour; level 5 changes none.
            if (level == 5) {
                EXPECT_EQ(decoded->frames[f].pixels, source->frames[f].pixels) << "frame " << f;
            }
            // An index of 8 or more would point past the shrunken table.
            EXPECT_LT(*std::max_element(decoded->frames[f].indices.begin(), decoded->frames[f].indices.end()), 8);
        }
    }
}

// Random palettes and indices leave the optimiser nothing to gain, and giflib's own coding of smooth
// content little; the output must never be larger either way.
TEST(GifCompress, NeverGrowsOnRandomOrSmoothFiles) {
    // Each colour count below is a power of two, as GIF tables require. The seed alone decides the
    // random content, so a failing case can be repeated from its trace.
    struct Case {
        int width, height, colours, frames;
        bool localTables, smooth;
        std::uint32_t seed;
    };
    const Case cases[] = {{1, 1, 2, 1, false, false, 1},   {33, 17, 256, 2, false, false, 2},
                          {64, 40, 256, 3, true, false, 3}, {7, 90, 16, 2, true, false, 4},
                          {50, 50, 4, 4, false, false, 5},  {120, 80, 256, 2, false, true, 6},
                          {90, 60, 64, 3, true, true, 7}};
    for (const Case& c : cases) {
        std::uint32_t state = c.seed;
        // Palettes, transparent indices and noise all draw from this one state, so adding or
        // moving a call changes everything generated after it. The shift drops the low 16 bits,
        // which are the least random in such a generator.
        auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 16; };
        auto palette = [&] {
            Palette p;
            // Braces evaluate from left to right, so the three draws reach red, green and blue in
            // a fixed order.
            for (int i = 0; i < c.colours; ++i) p.push_back({std::uint8_t(next()), std::uint8_t(next()), std::uint8_t(next())});
            return p;
        };
        GifSpec rule;
        rule.width = c.width;
        rule.height = c.height;
        rule.loop = c.frames > 1;
        rule.comment = "random";
        if (!c.localTables) rule.globalPalette = palette();
        for (int f = 0; f < c.frames; ++f) {
            // Odd frames get a random transparent index within the table; even frames have none
            // and draw no number for it.
            GifFrame frame{0, 0, c.width, c.height, {}, {}, f * 3, f % 2 ? int(next() % c.colours) : -1};
            if (c.localTables) frame.localPalette = palette();
            for (int i = 0; i < c.width * c.height; ++i) {
                // A diagonal ramp that moves with each frame: at width 120, pixel 250 of frame 1
                // is column 10, row 2, giving (10 + 2 + 5) / 2 = 8.
                const int smooth = (i % c.width + i / c.width + f * 5) / 2;
                // next() returns at most 65535, so the cast to int stays positive and the modulo
                // gives a valid index.
                frame.indices.push_back(std::uint8_t((c.smooth ? smooth : int(next())) % c.colours));
            }
            rule.frames.push_back(frame);
        }
        const Bytes file = writeGif(rule);
        for (int level = 1; level <= 5; ++level)
            for (bool keep : {false, true}) {
                SCOPED_TRACE("seed " + std::to_string(c.seed) + " level " + std::to_string(level) +
                             (keep ? " with metadata" : ""));
                const auto out = compressGif(file, level, keep);
                ASSERT_TRUE(out);
                // Equal size is allowed, since some of these files leave nothing to save.
                EXPECT_LE(out->size(), file.size());
                const auto decoded = decodeGif(*out);
                ASSERT_TRUE(decoded);
                ASSERT_EQ(decoded->frames.size(), std::size_t(c.frames));
                if (level == 5) {
                    const auto source = decodeGif(file);
                    for (int f = 0; f < c.frames; ++f)
                        EXPECT_EQ(decoded->frames[f].pixels, source->frames[f].pixels) << "frame " << f;
                }
            }
    }
}

TEST(GifCompress, ArgumentsAndCorruptFiles) {
    const Bytes good = writeGif(animatedSpec());
    // Junk start values make it visible that a failing call clears both outputs.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t length = 777;
    // 13 bytes hold just the signature and screen descriptor, with no room for any block, and
    // count as a bad argument rather than a bad file.
    EXPECT_EQ(mirl_gif_compress(good.data(), 13, false, 3, &out, &length), MIRL_PNG_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
    length = 777;
    // Levels run from 1 to 5, so 0 is just outside.
    EXPECT_EQ(mirl_gif_compress(good.data(), good.size(), false, 0, &out, &length), MIRL_PNG_INVALID_ARGUMENT);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(mirl_gif_compress(good.data(), good.size(), false, 3, &out, nullptr), MIRL_PNG_INVALID_ARGUMENT);
    Bytes wrongVersion = good;
    // The signature now reads GIF88a. The arguments are fine this time, so the status must blame
    // the file.
    wrongVersion[4] = '8';
    length = 777;
    EXPECT_EQ(mirl_gif_compress(wrongVersion.data(), wrongVersion.size(), false, 3, &out, &length),
              MIRL_PNG_INVALID_FILE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);

    // A one-pixel-per-frame file built by hand: header, 4-entry table, then a body chosen per case.
    auto handMade = [](Bytes body) {
        // The packed byte 0x81 sets the global-table flag and a size field of 1, so 2^(1+1) = 4
        // entries follow in 12 bytes. The body therefore starts at byte 25.
        Bytes f = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x81, 0, 0, 0, 0, 0, 255, 255, 255, 1, 2, 3, 4, 5, 6};
        f.insert(f.end(), body.begin(), body.end());
        return f;
    };
    // An image descriptor at (0, 0), 1 by 1 pixel, without a local table. The tail given to with()
    // starts at the LZW code size.
    const Bytes image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    auto with = [&](Bytes tail) {
        Bytes b = image;
        b.insert(b.end(), tail.begin(), tail.end());
        return handMade(b);
    };
    // Codes at size 3: clear(4), 1, end(5) packed LSB first = 0b101'001'100 → 0x4C 0x01.
    const Bytes valid = with({2, 2, 0x4C, 0x01, 0, 0x3B});
    // The intact file must pass first; otherwise the rejections below could come from a mistake in
    // the shared header.
    EXPECT_TRUE(compressGif(valid, 3, false));
    // In the first case 0x0C holds clear (4) and 1 in its low six bits, and the two bits left over
    // cannot form an end code. In the last, a sub-block announces 40 bytes but one follows.
    const std::vector<std::pair<const char*, Bytes>> broken = {
        {"no end code", with({2, 1, 0x0C, 0, 0x3B})},
        {"code size 9", with({9, 2, 0x4C, 0x01, 0, 0x3B})},
        {"trailer first", handMade({0x3B})},
        {"unknown block", handMade({0x99})},
        {"no trailer", with({2, 2, 0x4C, 0x01, 0})},
        {"empty control block", handMade({0x21, 0xF9, 0, 0x3B})},
        {"short transparent control", handMade({0x21, 0xF9, 2, 1, 0, 0})},
        {"zero width", handMade({0x2C, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0, 0x3B})},
        {"sub-block past end", with({2, 40, 0x4C})},
    };
    for (const auto& [name, file] : broken) EXPECT_FALSE(compressGif(file, 3, false)) << name;

    // No prefix of a valid file may crash or be accepted as complete unless it holds the trailer.
    for (std::size_t n = 14; n < good.size(); ++n) {
        // Starting at 14 gets past the minimum length tested above, and stopping one byte short of
        // the full size always cuts off the trailer.
        const Bytes prefix(good.begin(), good.begin() + n);
        EXPECT_FALSE(compressGif(prefix, 2, false)) << n;
    }
}

}  // namespace
}  // namespace mirelo::testing
