// PNG assembly from filtered, compressed rows.
#include "PngWrite.h"

#include "Deflate.h"

namespace mirelo::pngcore {

// The header has to match the rows already, because its height and filter stride steer the
// filtering.
Bytes compressRows(const RawImage& image, FilterStrategy strategy, int zlibLevel) {
    const Bytes filtered =
        filterImage(image.rows, image.rowBytes, image.header.height, image.header.filterStride(), strategy);
    return zlibCompress(filtered, zlibLevel);
}

Bytes assemblePNG(const png::ImageHeader& header, ByteView palette, ByteView transparency, ByteView stream) {
    Bytes out;
    out.reserve(stream.size() + palette.size() + transparency.size() + 64);
    png::appendSignature(out);
    png::appendChunk(out, png::types::IHDR, png::serialize(header));
    // PNG requires PLTE before tRNS and both before IDAT. Empty views write no chunk, which is how
    // writeRgbaPNG leaves both out.
    if (!palette.empty()) png::appendChunk(out, png::types::PLTE, palette);
    if (!transparency.empty()) png::appendChunk(out, png::types::tRNS, transparency);
    png::appendChunk(out, png::types::IDAT, stream);
    png::appendChunk(out, png::types::IEND, {});
    return out;
}

void paletteChunkData(const std::vector<RgbaColour>& palette, Bytes& plte, Bytes& trns) {
    plte.clear();
    trns.clear();
    // Alpha is written in a second pass because the need for it is known only after every entry
    // has been seen. Alphas 255 and 128 give a two-byte tRNS, while 255 and 255 leave it empty, so
    // assemblePNG omits the chunk.
    bool translucent = false;
    for (const auto& c : palette) {
        plte.insert(plte.end(), {c[0], c[1], c[2]});
        translucent |= c[3] != 255;
    }
    if (translucent)
        for (const auto& c : palette) trns.push_back(c[3]);
}

namespace {
png::ImageHeader header8(std::uint32_t width, std::uint32_t height, std::uint8_t colorType) {
    png::ImageHeader h;
    h.width = width;
    h.height = height;
    h.bitDepth = 8;
    h.colorType = colorType;
    return h;
}
}  // namespace

Bytes writeIndexedPNG(std::uint32_t width, std::uint32_t height, const std::vector<RgbaColour>& palette,
                      const Bytes& indices) {
    RawImage image;
    image.header = header8(width, height, 3);
    // At depth 8 each index takes one byte, so a row is as long as the image is wide. The indices
    // must therefore hold width × height bytes.
    image.rowBytes = width;
    image.rows = indices;
    Bytes plte, trns;
    paletteChunkData(palette, plte, trns);
    return assemblePNG(image.header, plte, trns, compressRows(image, FilterStrategy::minSum, 1));
}

Bytes writeRgbaPNG(std::uint32_t width, std::uint32_t height, const Bytes& pixels) {
    RawImage image;
    image.header = header8(width, height, 6);
    // Widening before the multiplication keeps the row length from wrapping at 32 bits.
    image.rowBytes = std::size_t(width) * 4;
    image.rows = pixels;
    return assemblePNG(image.header, {}, {}, compressRows(image, FilterStrategy::minSum, 1));
}

}  // namespace mirelo::pngcore
