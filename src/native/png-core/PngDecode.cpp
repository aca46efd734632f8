// Frame decoding for the palette and animation paths.
#include "PngDecode.h"

namespace mirelo::pngcore {

PaletteChunks paletteChunks(const png::FileLayout& layout) {
    PaletteChunks found;
    for (const auto& chunk : layout.sharedChunks) {
        // The first non-empty chunk of each type wins. Later duplicates are ignored.
        if (chunk.type == png::types::PLTE && found.palette.empty()) found.palette = chunk.data;
        if (chunk.type == png::types::tRNS && found.transparency.empty()) found.transparency = chunk.data;
    }
    return found;
}

std::optional<RgbaImage> decodeFrameRgba(const png::FileLayout& layout, std::size_t frameIndex,
                                         std::uint64_t limit) {
    if (frameIndex >= layout.frames.size()) return std::nullopt;
    const auto& frame = layout.frames[frameIndex];
    png::ImageHeader header = layout.header;
    // An animation frame can be smaller than the canvas, so its own size replaces the header's.
    // Bit depth and colour type still come from the shared header.
    if (frame.control) {
        header.width = frame.control->width;
        header.height = frame.control->height;
    }
    // The cast makes the product 64-bit. With the default limit, 8192 × 8192 × 4 = 268,435,456
    // bytes just passes.
    if (std::uint64_t(header.width) * header.height * 4 > limit) return std::nullopt;
    const auto raw = decodeRaw(header, frame.dataParts, limit, false);
    if (!raw) return std::nullopt;
    const PaletteChunks chunks = paletteChunks(layout);
    // PLTE must hold whole RGB triples, 256 at most.
    if (chunks.palette.size() % 3 != 0 || chunks.palette.size() > 768) return std::nullopt;
    return expandToRgba(*raw, chunks.palette, chunks.transparency);
}

}  // namespace mirelo::pngcore
