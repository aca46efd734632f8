// The metadata splice after IHDR.
#include "Metadata.h"

#include <algorithm>
#include <array>

namespace mirelo::pngcore {
namespace {

// tIME is not safe to copy by its letters, but the pixels are the same after a lossless rewrite, and a
// kept time is what the user asked for with metadata on.
constexpr std::array<png::ChunkType, 10> carriedTypes{
    png::chunkType("cHRM"), png::chunkType("cICP"), png::chunkType("cLLI"), png::chunkType("eXIf"),
    png::chunkType("gAMA"), png::chunkType("iCCP"), png::chunkType("mDCV"), png::chunkType("pHYs"),
    png::chunkType("sRGB"), png::chunkType("tIME")};

bool carried(png::ChunkType type) {
    if (!png::isAncillary(type)) return false;
    return png::isSafeToCopy(type) || std::find(carriedTypes.begin(), carriedTypes.end(), type) != carriedTypes.end();
}

}  // namespace

png::Bytes withMetadata(png::ByteView newFile, png::ByteView source) {
    const std::size_t head = std::min(newFile.size(), png::afterHeaderOffset);
    png::Bytes out(newFile.begin(), newFile.begin() + head);
    if (source.size() >= 20) {
        std::size_t p = 8;
        while (p + 12 <= source.size()) {
            const std::uint64_t length = png::readBE32(source.data() + p);
            if (p + length + 12 > source.size()) break;
            const png::ChunkType type = png::readBE32(source.data() + p + 4);
            if (carried(type)) out.insert(out.end(), source.begin() + p, source.begin() + p + length + 12);
            p += length + 12;
        }
    }
    out.insert(out.end(), newFile.begin() + head, newFile.end());
    return out;
}

bool hasGreyProfile(const png::FileLayout& layout) {
    const std::uint8_t colorType = layout.header.colorType;
    if (colorType != 0 && colorType != 4) return false;
    return std::any_of(layout.sharedChunks.begin(), layout.sharedChunks.end(),
                       [](const png::ChunkView& chunk) { return chunk.type == png::chunkType("iCCP"); });
}

}  // namespace mirelo::pngcore
