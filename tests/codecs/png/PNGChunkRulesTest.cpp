// The chunk allow-list walk and the sRGB marking rule on hand-made chunk sequences.
#include "PNGChunkRules.h"

#include "mirelo/core/Format.h"
#include "mirelo/imaging/PNGChunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelo {
namespace {

// Tests the PNG chunk rules on files that are correct as chunk sequences but hold no real picture.
// Files made by fileOf are passed to allowListed, wantsSRGBMark, insertSRGBMark or
// hasColourDescription, and namesOf or a ChunkReader reads the outcome back. Some tests overwrite
// a length field afterwards, which relies on the fixed chunk layout: four bytes of length, four of
// type, the data, four of CRC.
png::Bytes fileOf(const std::vector<std::pair<std::string, std::size_t>>& chunks) {
    png::Bytes out;
    png::appendSignature(out);
    for (const auto& [name, size] : chunks) {
        // The data is just the first letter of the name repeated, since only names, sizes and
        // order matter here.
        png::Bytes data(size, std::uint8_t(name[0]));
        // The type is copied letter by letter into a terminated array, so names need at least four
        // characters.
        const char type[5] = {name[0], name[1], name[2], name[3], 0};
        png::appendChunk(out, png::chunkType(type), data);
    }
    return out;
}

std::vector<std::string> namesOf(const png::Bytes& file) {
    std::vector<std::string> names;
    png::ChunkReader reader(file);
    while (auto chunk = reader.next()) names.push_back(png::chunkName(chunk->type));
    return names;
}

TEST(PNGChunkRules, AllowListKeepsImageAndColourChunksInOrderAndDropsMetadata) {
    // Of these 13 chunks tEXt, eXIf, tIME and prVt go. The other 9 stay, including both fcTL
    // chunks, as frames depend on their order.
    const auto source = fileOf({{"IHDR", 13}, {"iCCP", 20}, {"tEXt", 9}, {"pHYs", 9}, {"acTL", 8}, {"eXIf", 30},
                                {"fcTL", 26}, {"IDAT", 40}, {"tIME", 7}, {"prVt", 4}, {"fcTL", 26}, {"fdAT", 10},
                                {"IEND", 0}});
    const auto trimmed = pngrules::allowListed(source);
    EXPECT_EQ(namesOf(trimmed), (std::vector<std::string>{"IHDR", "iCCP", "pHYs", "acTL", "fcTL", "IDAT", "fcTL",
                                                          "fdAT", "IEND"}));
    // Kept chunks are copied byte for byte, so their CRCs still hold.
    png::ChunkReader reader(trimmed);
    while (auto chunk = reader.next()) EXPECT_TRUE(chunk->crcMatches) << png::chunkName(chunk->type);
}

TEST(PNGChunkRules, AllowListDropsShortTailAndRefusesAnOverlongChunk) {
    auto source = fileOf({{"IHDR", 13}, {"IDAT", 5}, {"IEND", 0}});
    const std::size_t complete = source.size();
    // The smallest possible chunk takes 12 bytes, so 11 cannot hold one and are dropped without an
    // error.
    source.insert(source.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});  // 11 stray bytes
    EXPECT_EQ(pngrules::allowListed(source).size(), complete);

    auto broken = fileOf({{"IHDR", 13}, {"IDAT", 5}});
    // The last chunk takes 4 + 4 + 5 + 4 = 17 bytes, so this is the lowest byte of its big-endian
    // length, which goes from 5 to 200.
    broken[broken.size() - 17 + 3] = 200;  // IDAT now claims 200 bytes
    try {
        pngrules::allowListed(broken);
        FAIL() << "an overlong chunk was accepted";
    } catch (const CodecError& error) {
        EXPECT_EQ(error.kind(), CodecError::Kind::invalidInput);
        EXPECT_EQ(error.errorDescription(), "Invalid or incomplete image");
    }
}

TEST(PNGChunkRules, SRGBMarkNeedsNamedSRGBThirteenBytesOfRoomAndNoColourChunk) {
    const auto plain = fileOf({{"IHDR", 13}, {"IDAT", 5}, {"IEND", 0}});
    struct Case {
        const char* what;
        bool namedSRGB;
        std::size_t inputLength;
        std::vector<std::pair<std::string, std::size_t>> chunks;
        bool marked;
    };
    // An sRGB chunk takes 12 bytes plus one of data, so 13 is the exact limit at which the marked
    // file is no longer than the input. In the rows with a colour chunk the file grows by at most
    // 17 bytes, so the 100 spare bytes leave room and only the chunk can cause the refusal.
    const std::vector<Case> cases{
        {"room of 13", true, plain.size() + 13, {{"IHDR", 13}, {"IDAT", 5}, {"IEND", 0}}, true},
        {"room of 12", true, plain.size() + 12, {{"IHDR", 13}, {"IDAT", 5}, {"IEND", 0}}, false},
        {"not sRGB", false, plain.size() + 100, {{"IHDR", 13}, {"IDAT", 5}, {"IEND", 0}}, false},
        {"has iCCP", true, plain.size() + 100, {{"IHDR", 13}, {"iCCP", 5}, {"IDAT", 5}, {"IEND", 0}}, false},
        {"has gAMA", true, plain.size() + 100, {{"IHDR", 13}, {"gAMA", 4}, {"IDAT", 5}, {"IEND", 0}}, false},
        {"has cICP", true, plain.size() + 100, {{"IHDR", 13}, {"IDAT", 5}, {"cICP", 4}, {"IEND", 0}}, false},
        {"has sRGB", true, plain.size() + 100, {{"IHDR", 13}, {"sRGB", 1}, {"IDAT", 5}, {"IEND", 0}}, false},
    };
    for (const auto& c : cases) {
        const auto file = fileOf(c.chunks);
        EXPECT_EQ(pngrules::wantsSRGBMark(c.namedSRGB, c.inputLength, file), c.marked) << c.what;
    }
}

TEST(PNGChunkRules, SRGBMarkGoesStraightAfterTheHeaderWithItsFixedCRC) {
    auto file = fileOf({{"IHDR", 13}, {"IDAT", 5}, {"IEND", 0}});
    pngrules::insertSRGBMark(file);
    const auto names = namesOf(file);
    // Must hold before the second chunk is read below, as that result is used without a check.
    ASSERT_EQ(names, (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"}));
    png::ChunkReader reader(file);
    reader.next();
    const auto srgb = reader.next();
    EXPECT_EQ(srgb->offset, png::afterHeaderOffset);
    EXPECT_TRUE(srgb->crcMatches);
    EXPECT_EQ(srgb->data.size(), 1u);
    // Zero is the perceptual rendering intent in the PNG standard.
    EXPECT_EQ(srgb->data[0], 0);
}

TEST(PNGChunkRules, ColourWalkStopsAtALengthPastTheEnd) {
    auto file = fileOf({{"IHDR", 13}, {"IDAT", 5}, {"iCCP", 3}});
    // The signature takes 8 bytes and IHDR 25, so the IDAT length starts at 33.
    file[33 + 3] = 0xFF;  // IDAT claims more than the file holds; the iCCP after it is never reached
    // With the top byte set too, the length reads 0x7F0000FF, far past the end. The walk then
    // answers false and does not throw, unlike allowListed.
    file[33 + 0] = 0x7F;
    EXPECT_FALSE(pngrules::hasColourDescription(file));
}

}  // namespace
}  // namespace mirelo
