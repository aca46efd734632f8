// The metadata allow-list walk and the sRGB marking chunk.
#include "PNGChunkRules.h"

#include "mirelo/core/Format.h"
#include "mirelo/imaging/PNGChunks.h"

#include <algorithm>
#include <array>

namespace mirelo::pngrules {
namespace {

// Beside the critical chunks this keeps what affects how the image looks or plays: transparency,
// colour, background, pixel density and animation. Text, time and EXIF chunks are not listed and
// so are dropped.
constexpr std::array<png::ChunkType, 18> allowedTypes{
    png::chunkType("IHDR"), png::chunkType("PLTE"), png::chunkType("IDAT"), png::chunkType("IEND"),
    png::chunkType("tRNS"), png::chunkType("iCCP"), png::chunkType("sRGB"), png::chunkType("gAMA"),
    png::chunkType("cHRM"), png::chunkType("cICP"), png::chunkType("mDCV"), png::chunkType("cLLI"),
    png::chunkType("sBIT"), png::chunkType("pHYs"), png::chunkType("bKGD"), png::chunkType("acTL"),
    png::chunkType("fcTL"), png::chunkType("fdAT")};

constexpr std::array<png::ChunkType, 5> colourTypes{png::chunkType("iCCP"), png::chunkType("sRGB"),
                                                     png::chunkType("gAMA"), png::chunkType("cHRM"),
                                                     png::chunkType("cICP")};

// A complete chunk in file order: length 1, the type, one data byte for the rendering intent, and
// the CRC. The CRC covers type and data and is stored ready-made, so a change to the intent byte
// needs a new CRC too.
constexpr std::array<std::uint8_t, 13> srgbChunk{0x00, 0x00, 0x00, 0x01, 's', 'R', 'G', 'B', 0x00,
                                                 0xAE, 0xCE, 0x1C, 0xE9};

// Four bytes each for length, type and CRC; the length field of a chunk counts none of them.
constexpr std::size_t chunkOverhead = 12;

}  // namespace

ByteString allowListed(std::span<const std::uint8_t> file) {
    // A file shorter than the signature is copied whole, and the walk below then finds no chunk.
    // The signature bytes themselves are not checked here.
    const std::size_t head = std::min<std::size_t>(file.size(), png::signature.size());
    ByteString out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(head));
    out.reserve(file.size());
    std::size_t p = png::signature.size();
    while (p + chunkOverhead <= file.size()) {
        // The length is held in 64 bits so that the sum below cannot wrap, even for a claimed
        // length of 0xFFFFFFFF. In a 50-byte file, a first chunk claiming 100 bytes gives 8 + 100
        // + 12 = 120 and is refused.
        const std::uint64_t length = png::readBE32(file.data() + p);
        if (p + length + chunkOverhead > file.size()) throw CodecError::invalidInput();
        const png::ChunkType type = png::readBE32(file.data() + p + 4);
        const std::size_t total = static_cast<std::size_t>(length) + chunkOverhead;
        if (std::find(allowedTypes.begin(), allowedTypes.end(), type) != allowedTypes.end())
            out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(p),
                       file.begin() + static_cast<std::ptrdiff_t>(p + total));
        p += total;
    }
    return out;
}

bool hasColourDescription(std::span<const std::uint8_t> file) {
    std::size_t p = png::signature.size();
    while (p + chunkOverhead <= file.size()) {
        const std::uint64_t length = png::readBE32(file.data() + p);
        const png::ChunkType type = png::readBE32(file.data() + p + 4);
        // The type is tested before the length, so a colour chunk counts even when its data is cut
        // short.
        if (std::find(colourTypes.begin(), colourTypes.end(), type) != colourTypes.end()) return true;
        // A length past the end ends the walk (the next test fails) instead of wrapping the offset.
        if (length > file.size()) break;
        // Each step moves on by at least 12 bytes, so even a run of empty chunks comes to an end.
        p += static_cast<std::size_t>(length) + chunkOverhead;
    }
    return false;
}

// The size test keeps the marked file from growing past the optimiser's input. With an input of
// 1000 bytes, an output of 987 is marked and ends at exactly 1000, while one of 988 stays
// unmarked.
bool wantsSRGBMark(bool namedSRGB, std::size_t inputLength, std::span<const std::uint8_t> optimised) {
    return namedSRGB && optimised.size() >= png::afterHeaderOffset &&
           inputLength >= optimised.size() + srgbChunk.size() && !hasColourDescription(optimised);
}

// Needs at least afterHeaderOffset bytes, which wantsSRGBMark checks, so call that first. The
// place matters: PNG requires sRGB to come before the palette and the image data.
void insertSRGBMark(ByteString& optimised) {
    optimised.insert(optimised.begin() + static_cast<std::ptrdiff_t>(png::afterHeaderOffset), srgbChunk.begin(),
                     srgbChunk.end());
}

}  // namespace mirelo::pngrules
