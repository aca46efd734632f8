// mirl_jxl_transcode_fit: metadata boxes, unchanged-source rules, container faults, resampling, animation.
#include "JxlContainer.h"
#include "JxlTestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>

namespace mirelo::testing::jxl {
namespace {

// The transcode tests run mirl_jxl_transcode_fit on files written by rawEncode or sourceWithBoxes,
// then read the answer back with rawDecode for header fields and pixels or with parseBoxes for the
// container layout. The transcode helper turns the C call into an optional, so an empty result
// means a refusal. A Fit holds the target canvas in width and height and the rectangle the picture
// is drawn into in x, y, w and h; left at zeros it asks for no resize, which is the only case
// where the source may come back unchanged. Each test builds its own source, so their order does
// not matter.
struct Fit {
    std::uint32_t width = 0, height = 0;
    double x = 0, y = 0, w = 0, h = 0;
};

std::optional<Bytes> transcode(const Bytes& data, int level, bool keepMetadata, Fit fit = {}) {
    std::uint8_t* file = nullptr;
    std::size_t size = 0;
    const std::int32_t status = mirl_jxl_transcode_fit(data.data(), data.size(), level, keepMetadata, fit.width,
                                                       fit.height, fit.x, fit.y, fit.w, fit.h, &file, &size);
    // Owned takes the buffer before the status is checked, so it is freed on both return paths.
    // The bytes are copied into the vector before that happens.
    Owned out(file);
    // An OK status with a null buffer counts as a failure too, which keeps the copy below from
    // reading through null.
    if (status != MIRL_JXL_OK || !out.data) return std::nullopt;
    return Bytes(out.data, out.data + size);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A lossless, noisy container (large, so that any lossy re-encode is smaller) with metadata
// boxes behind the codestream and a "jxll" box in front of it.
Bytes sourceWithBoxes(Bytes& exif, Bytes& xml, Bytes& other) {
    RawSource source;
    source.width = 64;
    source.height = 48;
    const Bytes plain = rawEncode(source);
    auto boxes = parseBoxes(plain);
    // The three are the signature, the "ftyp" box and the codestream. EXPECT is used because
    // gtest's ASSERT macros need a function that returns void.
    EXPECT_GE(boxes.size(), 3u);
    exif = makeBox("Exif", {0, 0, 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0});
    // Box types are exactly four characters, so the trailing space belongs to the name.
    xml = makeBox("xml ", {'<', 'x', '/', '>'});
    other = makeBox("abcd", {1, 2, 3});
    Bytes out;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        out.insert(out.end(), boxes[i].bytes.begin(), boxes[i].bytes.end());
        // The resulting order is signature, "ftyp", "jxll", codestream and then the metadata
        // boxes.
        if (boxes[i].type == "ftyp") {
            const Bytes level = makeBox("jxll", {5});
            out.insert(out.end(), level.begin(), level.end());
        }
    }
    // The unknown "abcd" box sits between the two known types, so code that grouped or sorted
    // boxes by type would break the order the tests compare.
    return concat({out, exif, other, xml});
}

TEST(JxlContainerScan, CopiesMetadataBoxesButNotCodestreamOrLevel) {
    Bytes exif, xml, other;
    const Bytes data = sourceWithBoxes(exif, xml, other);
    const auto scan = mirelo::native::jxl::scanContainer(data);
    ASSERT_TRUE(scan);
    // The scan keeps whole boxes, headers included, in file order. Equality also shows that the
    // unknown box is kept and that "jxll" is not.
    EXPECT_EQ(scan->metadataBoxes, concat({exif, other, xml}));
    EXPECT_FALSE(scan->hasJpegReconstruction);
}

TEST(JxlTranscode, KeepsMetadataBoxesInOrderAfterTheNewCodestream) {
    Bytes exif, xml, other;
    const Bytes data = sourceWithBoxes(exif, xml, other);
    const auto out = transcode(data, 1, true);
    ASSERT_TRUE(out);
    // A result that is not smaller could be the source handed back unchanged, and the tail check
    // below would then pass without any new encoding.
    ASSERT_LT(out->size(), data.size());
    const Bytes tail = concat({exif, other, xml});
    ASSERT_GE(out->size(), tail.size());
    // The boxes must be the very last bytes of the file, byte for byte. The size check above keeps
    // the iterator arithmetic in range.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out->end() - tail.size()));
    // The old level box is not carried: whatever "jxll" there is must precede the codestream.
    const auto boxes = parseBoxes(*out);
    ASSERT_FALSE(boxes.empty());
    bool codestreamSeen = false;
    for (const Box& box : boxes) {
        if (box.type == "jxlc" || box.type == "jxlp") codestreamSeen = true;
        if (box.type == "jxll") {
            // An encoder may write its own level box ahead of the codestream. One found behind it
            // could only have been copied along with the metadata.
            EXPECT_FALSE(codestreamSeen);
        }
    }

    const auto stripped = transcode(data, 1, false);
    ASSERT_TRUE(stripped);
    for (const Box& box : parseBoxes(*stripped)) {
        EXPECT_NE(box.type, "Exif");
        EXPECT_NE(box.type, "xml ");
        EXPECT_NE(box.type, "abcd");
    }
}

TEST(JxlTranscode, ResizeKeepsMetadataBoxesInOrderAndLeavesTheLevelOut) {
    Bytes exif, xml, other;
    const Bytes data = sourceWithBoxes(exif, xml, other);
    // These are the two ends of the accepted range; level 5 is the lossless one.
    for (int level : {1, 5}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const auto out = transcode(data, level, true, {32, 24, 0, 0, 32, 24});
        ASSERT_TRUE(out);
        const auto decoded = rawDecode(*out);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->info.xsize, 32u);
        EXPECT_EQ(decoded->info.ysize, 24u);
        std::vector<std::string> types;
        for (const Box& box : parseBoxes(*out)) {
            types.push_back(box.type);
            // This is stricter than at kept size: after a resize no level box may appear at all,
            // neither the old one nor a new one.
            EXPECT_NE(box.type, "jxll");
        }
        // Guards the step back of three from the end in the next check.
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(types.end() - 3, types.end()),
                  (std::vector<std::string>{"Exif", "abcd", "xml "}));
        const Bytes tail = concat({exif, other, xml});
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out->end() - tail.size()));
    }
}

TEST(JxlTranscode, KeptSizeWithMetadataNeverGrowsTheFile) {
    // A tiny lossy file re-encoded losslessly grows: the input comes back byte for byte.
    RawSource source;
    source.lossless = false;
    const Bytes small = rawEncode(source);
    const auto kept = transcode(small, 5, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, small);
    // With a resize, the new encoding stands whatever its size.
    const auto resized = transcode(small, 5, true, {16, 16, 0, 0, 16, 16});
    // The canvas equals the source's own 16x16, yet a non-zero Fit still counts as a resize, so
    // the rule that returns the smaller input does not apply.
    ASSERT_TRUE(resized);
    EXPECT_NE(*resized, small);
}

TEST(JxlTranscode, BareCodestreamGainsNoBoxes) {
    RawSource source;
    source.container = false;
    const Bytes bare = rawEncode(source);
    // A bare codestream starts with 0xff, while a container starts with the zero bytes of its
    // first box size.
    ASSERT_EQ(bare[0], 0xff);
    const auto out = transcode(bare, 2, true, {8, 8, 0, 0, 8, 8});
    ASSERT_TRUE(out);
    // Only structural box types may appear. An answer that is itself a bare codestream gives
    // parseBoxes nothing to list and passes as well.
    for (const Box& box : parseBoxes(*out)) EXPECT_TRUE(box.type == "JXL " || box.type == "ftyp" || box.type == "jxlc" || box.type == "jxlp" || box.type == "jxll") << box.type;
}

TEST(JxlTranscode, ReconstructionDataAndUnsupportedSourcesFollowTheUnchangedSourceRule) {
    RawSource plain;
    // The payload is a dummy, so the outcome here rests on the presence of the box and not on
    // usable reconstruction data.
    const Bytes withJbrd = concat({rawEncode(plain), makeBox("jbrd", {0, 0, 0, 0})});
    RawSource floating;
    floating.floatSamples = true;
    RawSource depth;
    depth.extraDepthChannel = true;
    const Bytes floatSource = rawEncode(floating);
    const Bytes depthSource = rawEncode(depth);
    // Without these checks an empty source would be refused too, and the refusals expected below
    // would prove nothing.
    ASSERT_FALSE(floatSource.empty());
    ASSERT_FALSE(depthSource.empty());
    const Fit resize{8, 8, 0, 0, 8, 8};

    // With metadata kept and no resize the source may be returned as it is. A resize cannot keep
    // the reconstruction data true, so it is refused, while dropping metadata drops that box and
    // allows a new encoding.
    EXPECT_EQ(transcode(withJbrd, 3, true), withJbrd);
    EXPECT_FALSE(transcode(withJbrd, 3, true, resize));
    const auto reencoded = transcode(withJbrd, 3, false);
    ASSERT_TRUE(reencoded);
    EXPECT_NE(*reencoded, withJbrd);

    // Float samples and a depth channel are not re-encoded, so the one request that succeeds is
    // the one the untouched source already satisfies.
    for (const Bytes* source : {&floatSource, &depthSource}) {
        EXPECT_EQ(transcode(*source, 3, true), *source);
        EXPECT_FALSE(transcode(*source, 3, false));
        EXPECT_FALSE(transcode(*source, 3, true, resize));
    }
}

TEST(JxlTranscode, ContainerFaultsAndLevelsAreRefused) {
    const Bytes good = rawEncode(RawSource{});
    // A box header takes 8 bytes, 4 for the size and 4 for the type, so 1 to 7 left over can never
    // form one.
    for (std::size_t stray = 1; stray <= 7; ++stray) {
        Bytes trailing = good;
        trailing.insert(trailing.end(), stray, 0);
        EXPECT_FALSE(transcode(trailing, 3, false)) << stray << " stray bytes";
    }
    // The added box is 11 bytes: 4 of size, 4 of type and 3 of payload. Its size field therefore
    // starts 11 bytes before the end.
    Bytes openEnded = concat({good, makeBox("abcd", {9, 9, 9})});
    std::fill(openEnded.end() - 11, openEnded.end() - 7, 0);  // size 0: runs to the end
    EXPECT_TRUE(transcode(openEnded, 3, false));
    Bytes overrun = concat({good, makeBox("abcd", {9, 9, 9})});
    // Index size - 8 is the low byte of the big-endian size field. It turns 11 into 64, which runs
    // 53 bytes past the end of the file.
    overrun[overrun.size() - 8] = 0x40;
    EXPECT_FALSE(transcode(overrun, 3, false));
    EXPECT_FALSE(transcode(good, 0, false));
    EXPECT_FALSE(transcode(good, 6, false));
    // Both outputs start with junk so the checks below can show that a refused call resets them.
    // The pointer is never dereferenced.
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(1);
    std::size_t size = 5;
    EXPECT_EQ(mirl_jxl_transcode_fit(nullptr, 0, 3, false, 0, 0, 0, 0, 0, 0, &out, &size), MIRL_JXL_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(mirl_jxl_transcode_fit(good.data(), good.size(), 3, false, 0, 0, 0, 0, 0, 0, nullptr, &size),
              MIRL_JXL_INVALID_ARGUMENT);
    EXPECT_EQ(mirl_jxl_transcode_fit(good.data(), good.size(), 3, false, 0, 0, 0, 0, 0, 0, &out, nullptr),
              MIRL_JXL_INVALID_ARGUMENT);
    // A canvas beyond the frame limit is refused before it is made.
    EXPECT_FALSE(transcode(good, 3, false, {8192, 8193, 0, 0, 8192, 8193}));
}

TEST(JxlTranscode, LetterboxAddsAlphaAndCoverDoesNot) {
    RawSource wide;
    wide.width = 32;
    wide.height = 16;
    // contain 32x16 into 16x16: placed at y 4, 16x8.
    const auto contained = transcode(rawEncode(wide), 5, false, {16, 16, 0, 4, 16, 8});
    ASSERT_TRUE(contained);
    const auto decoded = rawDecode(*contained);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->info.xsize, 16u);
    EXPECT_EQ(decoded->info.ysize, 16u);
    EXPECT_EQ(decoded->info.alpha_bits, 8u);
    // The pixel index below assumes four channels, so a three-channel result has to stop the test
    // here.
    ASSERT_EQ(decoded->channels, 4u);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::uint8_t alpha = decoded->firstFrame[(y * 16 + x) * 4 + 3];
            // Level 5 is lossless, so alpha can be compared exactly: rows 4 to 11 are opaque, the
            // bars above and below fully transparent.
            EXPECT_EQ(alpha, (y >= 4 && y < 12) ? 255 : 0) << x << "," << y;
        }

    // cover 32x16 into 16x16: drawn at x -8, 32x16; nothing transparent to add.
    const auto covered = transcode(rawEncode(wide), 4, false, {16, 16, -8, 0, 32, 16});
    ASSERT_TRUE(covered);
    const auto coverDecoded = rawDecode(*covered);
    ASSERT_TRUE(coverDecoded);
    // The drawn rectangle spans x from -8 to 24 and so covers the canvas columns 0 to 15
    // completely.
    EXPECT_EQ(coverDecoded->info.alpha_bits, 0u);
}

TEST(JxlTranscode, ResampleWeighsColourByAlpha) {
    // Left half transparent red, right half opaque blue: downscaling must not bleed red into blue.
    RawSource source;
    source.width = 16;
    source.height = 16;
    source.alpha = true;
    const Bytes file = rawEncode(source);
    const auto out = transcode(file, 5, false, {8, 8, 0, 0, 8, 8});
    ASSERT_TRUE(out);
    const auto decoded = rawDecode(*out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->info.xsize, 8u);
    EXPECT_FALSE(decoded->info.alpha_premultiplied);
    // The pattern's alpha ramps with x; colour at a covered pixel stays that of its neighbours.
    const Bytes expected = patternRGBA8(16, 16, true);
    // This is column 7, row 4 of the 8x8 result, which covers source columns 14 and 15 in rows 8
    // and 9. The next line compares its green with the source pixel at column 15, row 9.
    const std::uint8_t* p = &decoded->firstFrame[(4 * 8 + 7) * 4];
    EXPECT_NEAR(p[1], expected[(9 * 16 + 15) * 4 + 1], 20);
}

TEST(JxlTranscode, OrientationIsKeptAndTheCanvasIsInStoredOrder) {
    RawSource rotated;
    rotated.width = 30;
    rotated.height = 40;
    rotated.orientation = 6;
    // Displayed 40x30 scaled to 20x15 is stored as 15x20.
    const auto out = transcode(rawEncode(rotated), 3, false, {15, 20, 0, 0, 15, 20});
    ASSERT_TRUE(out);
    const auto decoded = rawDecode(*out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->info.xsize, 15u);
    EXPECT_EQ(decoded->info.ysize, 20u);
    // This constant equals the 6 set above. The pixels stay in stored order and the viewer still
    // does the turning, so a Fit of 20x15 would have squashed the picture.
    EXPECT_EQ(decoded->info.orientation, JXL_ORIENT_ROTATE_90_CW);
}

TEST(JxlTranscode, AnimationKeepsTimingNamesAndLoops) {
    RawSource source;
    // Three different durations expose swapped or merged frames, and the empty middle name shows
    // that a name is not carried over from the frame before.
    source.frames = {{3, "first"}, {7, ""}, {11, "third"}};
    source.loops = 4;
    source.tpsNumerator = 30;
    const auto out = transcode(rawEncode(source), 3, false);
    ASSERT_TRUE(out);
    const auto decoded = rawDecode(*out);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->info.have_animation);
    EXPECT_EQ(decoded->info.animation.tps_numerator, 30u);
    // Zero would mean endless looping, so a count lost on the way would change how the file plays.
    EXPECT_EQ(decoded->info.animation.num_loops, 4u);
    ASSERT_EQ(decoded->frames.size(), 3u);
    EXPECT_EQ(decoded->frames[0].header.duration, 3u);
    EXPECT_EQ(decoded->frames[1].header.duration, 7u);
    EXPECT_EQ(decoded->frames[2].header.duration, 11u);
    EXPECT_EQ(decoded->frames[0].name, "first");
    EXPECT_EQ(decoded->frames[1].name, "");
    EXPECT_EQ(decoded->frames[2].name, "third");
}

TEST(JxlTranscode, SixteenBitSourcesStaySixteenBit) {
    RawSource deep;
    deep.bits = 16;
    const auto out = transcode(rawEncode(deep), 5, false);
    ASSERT_TRUE(out);
    const auto decoded = rawDecode(*out);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->info.bits_per_sample, 16u);
}

TEST(JxlTranscode, HostileInputFailsQuietly) {
    const Bytes good = rawEncode(RawSource{});
    // libjxl's own diagnostics may go to standard error; the stream itself must stay the process's.
    std::FILE* const stream = stderr;
    ::testing::internal::CaptureStderr();
    // The cuts give an empty input, one ending inside the 12-byte signature box, one inside the
    // "ftyp" box behind it, one in the middle and one a single byte short.
    for (std::size_t cut : {std::size_t{0}, std::size_t{8}, std::size_t{30}, good.size() / 2, good.size() - 1}) {
        Bytes truncated(good.begin(), good.begin() + cut);
        EXPECT_FALSE(transcode(truncated, 3, false)) << cut;
    }
    // Some flipped bytes may still leave a decodable file, so the result is ignored. The loop only
    // asks that each call returns.
    for (std::size_t i = 0; i < good.size(); i += 3) {
        Bytes flipped = good;
        flipped[i] ^= 0x33;
        (void)transcode(flipped, 1, true, {8, 8, 1, 1, 6, 6});
    }
    (void)::testing::internal::GetCapturedStderr();
    // Compares the FILE pointer itself, so a library that replaced the stream would be noticed
    // even though its output was captured.
    EXPECT_EQ(stderr, stream);
}

}  // namespace
}  // namespace mirelo::testing::jxl
