// Unfiltering and Adam7 de-interlacing of PNG image data, and expansion to RGBA.
#include "RawImage.h"

#include <array>
#include <cstring>

#include "Deflate.h"
#include "RowFilters.h"

namespace mirelo::pngcore {
namespace {

// The first pixel of an Adam7 pass and the steps between its pixels, across and down.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr std::array<Pass, 7> adam7{{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// Rounds up the number of pixels a pass takes from one side: side 10, start 4, step 8 gives (6 +
// 7) / 8 = 1. The comparison comes first because the unsigned subtraction would wrap on a side no
// longer than the start.
std::uint32_t passSide(std::uint32_t side, std::uint32_t start, std::uint32_t step) {
    return side > start ? (side - start + step - 1) / step : 0;
}

// Each source row is one filter byte followed by rowBytes of data. PNG filters predict from
// reconstructed bytes, so prev points at the finished output row above and is null for the first
// row. The output has no filter bytes, which is why the two row offsets differ.
bool unfilterRows(std::uint8_t* data, std::size_t rowBytes, std::size_t rows, int stride, std::uint8_t* out) {
    const std::uint8_t* prev = nullptr;
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* src = data + y * (rowBytes + 1);
        std::uint8_t* row = out + y * rowBytes;
        std::memcpy(row, src + 1, rowBytes);
        if (!unfilterRow(src[0], row, prev, rowBytes, stride)) return false;
        prev = row;
    }
    return true;
}

// Copies pixel `sx` of a packed row to pixel `dx` of another, at any bit depth.
inline void copyPixel(const std::uint8_t* src, std::uint32_t sx, std::uint8_t* dst, std::uint32_t dx, int bpp) {
    if (bpp >= 8) {
        const int n = bpp / 8;
        std::memcpy(dst + std::size_t(dx) * n, src + std::size_t(sx) * n, n);
        return;
    }
    // Below 8 bits, pixels are packed from the high bit down. At 2 bits, pixel 5 starts at bit 10,
    // so it sits in byte 1 and is shifted right by 8 - 2 - 2 = 4. The write clears just the target
    // bits, leaving neighbouring pixels in the same byte intact.
    const std::size_t sbit = std::size_t(sx) * bpp, dbit = std::size_t(dx) * bpp;
    const int mask = (1 << bpp) - 1;
    const int value = (src[sbit / 8] >> (8 - bpp - int(sbit % 8))) & mask;
    const int shift = 8 - bpp - int(dbit % 8);
    dst[dbit / 8] = std::uint8_t((dst[dbit / 8] & ~(mask << shift)) | (value << shift));
}

}  // namespace

std::optional<RawImage> decodeRaw(const png::ImageHeader& header, std::span<const ByteView> parts,
                                  std::uint64_t limit, bool keepFiltered) {
    RawImage image;
    image.header = header;
    // The rows returned are de-interlaced whatever the source was, so the stored header must say
    // so. The code below keeps testing the header passed in.
    image.header.interlace = 0;
    image.rowBytes = std::size_t(header.rowBytes(header.width));
    const int stride = header.filterStride();
    const int bpp = header.bitsPerPixel();
    const std::uint64_t plainSize = std::uint64_t(image.rowBytes) * header.height;

    // Every row carries one extra filter byte, and in an interlaced image each pass has rows of
    // its own. A pass with no width or height adds nothing, not even filter bytes: a 1 × 1 image
    // at 8-bit grey has only the first pass, 2 bytes in all.
    std::uint64_t streamSize = 0;
    if (header.interlace == 0) {
        streamSize = (std::uint64_t(image.rowBytes) + 1) * header.height;
    } else {
        for (const Pass& p : adam7) {
            const std::uint32_t w = passSide(header.width, p.x0, p.dx), h = passSide(header.height, p.y0, p.dy);
            if (w && h) streamSize += (header.rowBytes(w) + 1) * h;
        }
    }
    // Both sizes are checked before the buffers are allocated, since the dimensions can demand far
    // more memory than the compressed data suggests.
    if (streamSize > limit || plainSize > limit) return std::nullopt;

    // The unfiltering below walks streamSize bytes with no further bounds checks, so the buffer
    // must have exactly the length worked out above.
    auto stream = inflateExactly(parts, std::size_t(streamSize));
    if (!stream) return std::nullopt;

    image.rows.resize(std::size_t(plainSize));
    if (header.interlace == 0) {
        if (!unfilterRows(stream->data(), image.rowBytes, header.height, stride, image.rows.data()))
            return std::nullopt;
        // The stream can be given away here because the rows were already copied out of it.
        // Interlaced images leave this field empty even when keepFiltered is set.
        if (keepFiltered) image.filtered = std::move(*stream);
        return image;
    }
    std::size_t offset = 0;
    Bytes passRows;
    for (const Pass& p : adam7) {
        const std::uint32_t w = passSide(header.width, p.x0, p.dx), h = passSide(header.height, p.y0, p.dy);
        // This skip must mirror the size calculation above, or offset would drift away from the
        // start of the next pass.
        if (!w || !h) continue;
        const std::size_t passRowBytes = std::size_t(header.rowBytes(w));
        passRows.assign(passRowBytes * h, 0);
        if (!unfilterRows(stream->data() + offset, passRowBytes, h, stride, passRows.data())) return std::nullopt;
        offset += (passRowBytes + 1) * h;
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* src = passRows.data() + std::size_t(y) * passRowBytes;
            // Spreads the pass over the full image. In the fourth pass, {2, 0, 4, 4}, pixel (1, 1)
            // lands at column 2 + 4 = 6 and row 0 + 4 = 4.
            std::uint8_t* dst = image.rows.data() + std::size_t(p.y0 + y * p.dy) * image.rowBytes;
            for (std::uint32_t x = 0; x < w; ++x) copyPixel(src, x, dst, p.x0 + x * p.dx, bpp);
        }
    }
    return image;
}

std::optional<RgbaImage> expandToRgba(const RawImage& image, ByteView palette, ByteView transparency) {
    const auto& h = image.header;
    RgbaImage out;
    out.width = h.width;
    out.height = h.height;
    out.pixels.resize(std::size_t(h.width) * h.height * 4);
    const int depth = h.bitDepth;
    const std::size_t paletteEntries = palette.size() / 3;
    if (h.colorType == 3 && paletteEntries == 0) return std::nullopt;

    // Grey and RGB colour keys from tRNS, compared at the source depth.
    int keyGrey = -1, keyR = -1, keyG = -1, keyB = -1;
    // Samples are never negative, so a key left at -1 matches nothing and the pixels stay opaque.
    // Comparing before the reduction to 8 bits keeps 16-bit samples that share a high byte
    // distinct.
    if (h.colorType == 0 && transparency.size() >= 2) keyGrey = png::readBE16(transparency.data());
    if (h.colorType == 2 && transparency.size() >= 6) {
        keyR = png::readBE16(transparency.data());
        keyG = png::readBE16(transparency.data() + 2);
        keyB = png::readBE16(transparency.data() + 4);
    }
    const int maxValue = (1 << depth) - 1;

    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = image.rows.data() + std::size_t(y) * image.rowBytes;
        std::uint8_t* dst = out.pixels.data() + std::size_t(y) * h.width * 4;
        // The index counts samples, not pixels, so callers multiply x by the channel count. At
        // depth 4, index 3 starts at bit 12 and reads the low half of byte 1.
        auto sample = [&](std::size_t index) -> int {
            if (depth == 16) return (row[index * 2] << 8) | row[index * 2 + 1];
            if (depth == 8) return row[index];
            const std::size_t bit = index * depth;
            return (row[bit / 8] >> (8 - depth - int(bit % 8))) & maxValue;
        };
        auto to8 = [&](int v) -> std::uint8_t {
            if (depth == 16) return std::uint8_t(v >> 8);
            if (depth == 8) return std::uint8_t(v);
            // Scaling by the largest value maps full intensity to 255 at every low depth. At depth
            // 2, a sample of 2 becomes 2 × 255 / 3 = 170.
            return std::uint8_t(v * 255 / maxValue);
        };
        for (std::uint32_t x = 0; x < h.width; ++x, dst += 4) {
            switch (h.colorType) {
                case 0: {
                    const int g = sample(x);
                    dst[0] = dst[1] = dst[2] = to8(g);
                    dst[3] = g == keyGrey ? 0 : 255;
                    break;
                }
                case 2: {
                    const int r = sample(x * 3), g = sample(x * 3 + 1), b = sample(x * 3 + 2);
                    dst[0] = to8(r);
                    dst[1] = to8(g);
                    dst[2] = to8(b);
                    dst[3] = (r == keyR && g == keyG && b == keyB) ? 0 : 255;
                    break;
                }
                case 3: {
                    const int index = sample(x);
                    // An index can exceed the palette whenever the palette has fewer entries than
                    // the depth can address, so each pixel is checked before the lookup.
                    if (std::size_t(index) >= paletteEntries) return std::nullopt;
                    dst[0] = palette[index * 3];
                    dst[1] = palette[index * 3 + 1];
                    dst[2] = palette[index * 3 + 2];
                    // tRNS may be shorter than the palette, and entries past its end are opaque.
                    dst[3] = std::size_t(index) < transparency.size() ? transparency[index] : 255;
                    break;
                }
                case 4: {
                    dst[0] = dst[1] = dst[2] = to8(sample(x * 2));
                    dst[3] = to8(sample(x * 2 + 1));
                    break;
                }
                // Reads four samples per pixel, as in colour type 6. Any type without a case of
                // its own also lands here.
                default: {
                    dst[0] = to8(sample(x * 4));
                    dst[1] = to8(sample(x * 4 + 1));
                    dst[2] = to8(sample(x * 4 + 2));
                    dst[3] = to8(sample(x * 4 + 3));
                }
            }
        }
    }
    return out;
}

}  // namespace mirelo::pngcore
