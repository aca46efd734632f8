// The shared PNG chunk module: CRC, records, and the APNG structure checks.
#include <gtest/gtest.h>

#include "PngFixtures.h"
#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::png {
namespace {

// Checks the chunk module from the bottom up: checksums first, then serialize and parse as
// inverses, then whole animated files built by twoFrameApng. The broken-animation cases all start
// from one valid file, and most let editChunk change a single field and recompute the CRC, so that
// the parser reaches the structural rule instead of stopping at a checksum. The last test drives
// ChunkReader directly over a cut-off chunk.
TEST(PNGChunks, CrcMatchesKnownChunks) {
    const std::uint8_t iend[] = {'I', 'E', 'N', 'D'};
    EXPECT_EQ(crc32(iend), 0xAE426082u);
    const std::uint8_t srgb[] = {'s', 'R', 'G', 'B', 0};
    EXPECT_EQ(crc32(srgb), 0xAECE1CE9u);
    // Long input goes through the eight-byte path; compare with the byte-at-a-time continuation.
    Bytes longer(1000);
    for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = std::uint8_t(i * 7 + 3);
    std::uint32_t piecewise = 0;
    for (std::uint8_t b : longer) piecewise = crc32(ByteView(&b, 1), piecewise);
    EXPECT_EQ(crc32(longer), piecewise);
}

TEST(PNGChunks, RecordsRoundTrip) {
    const FrameControl control{7, 10, 20, 3, 4, 1, 30, DisposeOp::previous, BlendOp::over};
    EXPECT_EQ(parseFrameControl(serialize(control)), control);
    const AnimationControl animation{5, 2};
    EXPECT_EQ(parseAnimationControl(serialize(animation)), animation);
    const ImageHeader header{640, 480, 16, 6, 0, 0, 1};
    EXPECT_EQ(parseImageHeader(serialize(header)), header);
    EXPECT_DOUBLE_EQ(control.delaySeconds(), 1.0 / 30);
}

TEST(PNGChunks, RejectsIllegalHeaders) {
    // In order: zero width, a height above the PNG limit of 2^31 - 1, RGBA at 4 bits, a 16-bit
    // palette, colour type 5, compression method 1 and interlace method 2.
    const ImageHeader cases[] = {
        {0, 1, 8, 6, 0, 0, 0}, {1, 0x80000000u, 8, 6, 0, 0, 0}, {1, 1, 4, 6, 0, 0, 0},
        {1, 1, 16, 3, 0, 0, 0}, {1, 1, 8, 5, 0, 0, 0},          {1, 1, 8, 6, 1, 0, 0},
        {1, 1, 8, 6, 0, 0, 2},
    };
    for (const auto& header : cases) EXPECT_THROW(parseImageHeader(serialize(header)), ChunkError);
}

Bytes twoFrameApng(bool separateDefault) {
    const Bytes a = testing::noiseImage(8, 6, 1, false), b = testing::noiseImage(8, 6, 2, false);
    // The second frame covers 4x3 pixels at offset (2, 1), which stays inside the 8x6 canvas.
    const std::vector<FrameControl> controls{{0, 8, 6, 0, 0, 5, 100, DisposeOp::none, BlendOp::source},
                                             {0, 4, 3, 2, 1, 7, 100, DisposeOp::background, BlendOp::over}};
    return testing::buildApng(8, 6, {a, b}, controls, 3, separateDefault);
}

TEST(PNGChunks, ParsesAnimationLayout) {
    for (bool separate : {false, true}) {
        const Bytes file = twoFrameApng(separate);
        const FileLayout layout = parseFileLayout(file);
        ASSERT_TRUE(layout.animation);
        EXPECT_EQ(layout.animation->frameCount, 2u);
        EXPECT_EQ(layout.animation->playCount, 3u);
        EXPECT_EQ(layout.defaultImageIsFirstFrame(), !separate);
        // A separate default image takes an entry of its own in frames, so there are three entries
        // but still two animation frames.
        EXPECT_EQ(layout.frames.size(), separate ? 3u : 2u);
        EXPECT_EQ(layout.animationFrameCount(), 2u);
        const auto& last = layout.frames.back();
        ASSERT_TRUE(last.control);
        EXPECT_EQ(last.control->xOffset, 2u);
        EXPECT_EQ(last.control->delayNumerator, 7);
        const auto decoded = testing::decodePng(standaloneFramePNG(layout, layout.frames.size() - 1));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 4u);
    }
}

// Rewrites one chunk of a file (selected by type and occurrence) through `edit`, fixing its CRC.
Bytes editChunk(const Bytes& file, ChunkType type, int occurrence, const std::function<void(Bytes&)>& edit) {
    Bytes out;
    appendSignature(out);
    int seen = 0;
    for (const auto& chunk : readChunks(file)) {
        Bytes data(chunk.data.begin(), chunk.data.end());
        // The short circuit advances seen on matching chunks only, so occurrence 1 means the
        // second chunk of that type.
        if (chunk.type == type && seen++ == occurrence) edit(data);
        appendChunk(out, chunk.type, data);
    }
    return out;
}

TEST(PNGChunks, RejectsBrokenAnimations) {
    const Bytes good = twoFrameApng(false);
    struct Case {
        const char* name;
        Bytes file;
    };
    // The edits hit the low bytes of big-endian fields. In fcTL, d[3] is the sequence number, d[7]
    // the width, d[15] the x offset and d[24] the dispose operation, so d[15] = 200 moves the
    // frame far outside an 8-pixel canvas.
    const Case cases[] = {
        {"sequence gap", editChunk(good, types::fcTL, 1, [](Bytes& d) { d[3] = 9; })},
        {"frame outside canvas", editChunk(good, types::fcTL, 1, [](Bytes& d) { d[15] = 200; })},
        {"first frame not the canvas", editChunk(good, types::fcTL, 0, [](Bytes& d) { d[7] = 2; })},
        {"frame count mismatch", editChunk(good, types::acTL, 0, [](Bytes& d) { d[3] = 3; })},
        {"bad dispose", editChunk(good, types::fcTL, 0, [](Bytes& d) { d[24] = 3; })},
        {"truncated", Bytes(good.begin(), good.end() - 20)},
        {"IDAT CRC", [&] {
             // The byte is flipped in place, because editChunk would rewrite the CRC and hide the
             // damage.
             Bytes f = good;
             const auto chunks = readChunks(f);
             for (const auto& c : chunks)
                 if (c.type == types::IDAT) f[c.offset + 8] ^= 0xFF;
             return f;
         }()},
    };
    for (const auto& c : cases) EXPECT_THROW(parseFileLayout(c.file), ChunkError) << c.name;
}

TEST(PNGChunks, ReaderStopsAtTruncatedChunk) {
    Bytes file;
    appendSignature(file);
    appendChunk(file, types::IEND, {});
    // Five stray bytes follow IEND, too few for a chunk's length and type, so next() fails and
    // truncated() must tell this from an ordinary end.
    file.push_back(0);
    appendBE32(file, 0x7FFFFFF0u);
    ChunkReader reader(file);
    ASSERT_TRUE(reader.next());
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.truncated());
}

}  // namespace
}  // namespace mirelo::png
