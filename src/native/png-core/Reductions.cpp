// Lossless reductions: channel dropping, grey conversion, palette building and bit-depth packing.
#include "Reductions.h"

#include <array>
#include <unordered_map>

namespace mirelo::pngcore {
namespace {

// Rewrites a decoded PNG in a smaller form with identical pixels. reduceLosslessly() picks a path
// by colour type: the palette path drops unused and repeated entries, the 8-bit grey path looks
// for a lower depth, and the remaining types are scanned once to choose between grey, a palette
// and fewer channels. Both palette routes end in paletteImage(), and packed() builds the rows for
// palettes and low-depth grey. An empty result means that the caller keeps the source image.
int depthForEntries(std::size_t entries, bool allowLowDepth) {
    if (!allowLowDepth) return 8;
    if (entries <= 2) return 1;
    // Indices run from 0 to entries - 1, so 4 entries fit 2 bits while 5 already take 4, as PNG
    // has no 3-bit depth.
    if (entries <= 4) return 2;
    if (entries <= 16) return 4;
    return 8;
}

// Packs one 8-bit value per pixel into rows of the given depth.
RawImage packed(png::ImageHeader header, const Bytes& values, int depth) {
    RawImage out;
    header.bitDepth = std::uint8_t(depth);
    // The rows written below are plain top-to-bottom rows, so the header must not announce
    // interlacing.
    header.interlace = 0;
    out.header = header;
    out.rowBytes = std::size_t(header.rowBytes(header.width));
    // The zero fill matters: below 8 bits, pixels are ORed into their shared byte. Unused bits at
    // the end of a row stay 0.
    out.rows.assign(out.rowBytes * header.height, 0);
    const std::size_t w = header.width;
    for (std::size_t y = 0; y < header.height; ++y) {
        const std::uint8_t* src = values.data() + y * w;
        std::uint8_t* dst = out.rows.data() + y * out.rowBytes;
        if (depth == 8) {
            std::copy(src, src + w, dst);
            continue;
        }
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t bit = x * depth;
            // The leftmost pixel takes the highest bits. At depth 2, pixel 5 starts at bit 10,
            // which is byte 1 with a shift of 8 - 2 - 2 = 4. Values must be below 1 << depth, or
            // they spill into the neighbouring pixel.
            dst[bit / 8] |= std::uint8_t(src[x] << (8 - depth - int(bit % 8)));
        }
    }
    return out;
}

// Unpacks a palette or grey image of depth ≤ 8 to one value per pixel.
Bytes unpacked(const RawImage& image) {
    const auto& h = image.header;
    const int depth = h.bitDepth;
    Bytes values(std::size_t(h.width) * h.height);
    const int mask = (1 << depth) - 1;
    for (std::size_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = image.rows.data() + y * image.rowBytes;
        std::uint8_t* dst = values.data() + y * h.width;
        for (std::size_t x = 0; x < h.width; ++x) {
            const std::size_t bit = x * depth;
            dst[x] = depth == 8 ? row[x] : std::uint8_t((row[bit / 8] >> (8 - depth - int(bit % 8))) & mask);
        }
    }
    return values;
}

using Rgba = std::array<std::uint8_t, 4>;

// Gives each byte its own place in the number, so two keys are equal only when all four components
// are. Transparent pixels of different colour therefore stay separate entries.
inline std::uint32_t key(const Rgba& c) {
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}

// Orders entries so the translucent ones come first and tRNS stays short; returns the old→new map.
std::optional<ReducedImage> paletteImage(const png::ImageHeader& source, const std::vector<Rgba>& colours,
                                         const Bytes& indices, bool allowLowDepth) {
    std::vector<std::uint8_t> order;
    // Two passes keep the relative order within each group. Alphas 255, 0, 255, 128 give the order
    // 1, 3, 0, 2, hence remap 0→2, 1→0, 2→3, 3→1 and a tRNS of just 0, 128.
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (colours[i][3] != 255) order.push_back(std::uint8_t(i));
    const std::size_t translucent = order.size();
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (colours[i][3] == 255) order.push_back(std::uint8_t(i));
    std::array<std::uint8_t, 256> remap{};
    ReducedImage out;
    for (std::size_t n = 0; n < order.size(); ++n) {
        remap[order[n]] = std::uint8_t(n);
        const Rgba& c = colours[order[n]];
        out.palette.insert(out.palette.end(), {c[0], c[1], c[2]});
        // Entries without a tRNS byte count as opaque, so the opaque tail needs none.
        if (n < translucent) out.transparency.push_back(c[3]);
    }
    Bytes mapped(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) mapped[i] = remap[indices[i]];
    png::ImageHeader header = source;
    // packed() computes the row size from this header, so the new colour type has to be set before
    // the call.
    header.colorType = 3;
    out.image = packed(header, mapped, depthForEntries(colours.size(), allowLowDepth));
    return out;
}

// Rebuilds the palette from the entries that pixels really use, numbered by first appearance, with
// equal RGBA entries merged into one.
std::optional<ReducedImage> reducePalette(const RawImage& image, ByteView palette, ByteView transparency,
                                          ReductionLimits limits) {
    const std::size_t entries = palette.size() / 3;
    if (entries == 0) return std::nullopt;
    const Bytes values = unpacked(image);
    std::array<int, 256> newIndex;
    // -1 marks a source index not met yet; each index is looked up in the colour map only once.
    newIndex.fill(-1);
    std::vector<Rgba> colours;
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    Bytes indices(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint8_t v = values[i];
        // An index past the end of the palette has no colour to carry over, so the image is left
        // alone.
        if (v >= entries) return std::nullopt;
        if (newIndex[v] < 0) {
            const Rgba c{palette[v * 3], palette[v * 3 + 1], palette[v * 3 + 2],
                         std::uint8_t(v < transparency.size() ? transparency[v] : 255)};
            // For a colour seen before, emplace() keeps the earlier number, and both source
            // indices then map to it. A byte index allows at most 256 colours, so the new number
            // fits a byte.
            auto [it, inserted] = seen.emplace(key(c), std::uint8_t(colours.size()));
            if (inserted) colours.push_back(c);
            newIndex[v] = it->second;
        }
        indices[i] = std::uint8_t(newIndex[v]);
    }
    auto reduced = paletteImage(image.header, colours, indices, limits.allowBitDepthReduction);
    // Keep the source form when nothing became smaller.
    if (reduced->palette.size() == palette.size() && reduced->transparency.size() >= transparency.size() &&
        reduced->image.header.bitDepth == image.header.bitDepth)
        return std::nullopt;
    return reduced;
}

// An 8-bit grey sample survives a lower depth only if it is a multiple of that depth's step: 255
// for 1 bit, 85 for 2 bits, 17 for 4 bits. Samples 0, 85 and 170 fail at 1 bit and become 0, 1 and
// 2 at 2 bits.
std::optional<ReducedImage> reduceGrey8(const RawImage& image, ByteView transparency, ReductionLimits limits) {
    if (!limits.allowBitDepthReduction) return std::nullopt;
    int key = -1;
    if (transparency.size() >= 2) key = png::readBE16(transparency.data());
    if (key > 255) return std::nullopt;
    // Multiples of 255 are also multiples of 85 and 17, so the depths are tried from the smallest
    // up and the first fit wins.
    for (int depth : {1, 2, 4}) {
        const int factor = 255 / ((1 << depth) - 1);
        // The transparent grey value is scaled along with the samples, so it must divide exactly
        // too.
        bool fits = key < 0 || key % factor == 0;
        for (std::size_t i = 0; fits && i < image.rows.size(); ++i) fits = image.rows[i] % factor == 0;
        if (!fits) continue;
        Bytes values(image.rows.size());
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::uint8_t(image.rows[i] / factor);
        ReducedImage out;
        out.image = packed(image.header, values, depth);
        if (key >= 0) out.transparency = {0, std::uint8_t(key / factor)};
        return out;
    }
    return std::nullopt;
}

// One pass finds out whether all pixels are opaque, whether all are grey and whether they share at
// most 256 RGBA values; the choice of form follows after it.
std::optional<ReducedImage> reduceTrueColour(const RawImage& image, ByteView transparency, ReductionLimits limits) {
    const auto& h = image.header;
    if (!transparency.empty()) return std::nullopt;  // a colour key is kept as it is
    const int channels = h.channels();
    const bool hasAlpha = h.colorType == 4 || h.colorType == 6;
    const bool isColour = h.colorType == 2 || h.colorType == 6;
    const std::size_t pixels = std::size_t(h.width) * h.height;
    bool opaque = true, grey = true;
    std::vector<Rgba> colours;
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    Bytes indices(pixels);
    bool paletteFits = true;
    const std::uint8_t* p = image.rows.data();
    for (std::size_t i = 0; i < pixels; ++i, p += channels) {
        Rgba c;
        if (isColour) {
            c = {p[0], p[1], p[2], hasAlpha ? p[3] : std::uint8_t(255)};
        } else {
            c = {p[0], p[0], p[0], hasAlpha ? p[1] : std::uint8_t(255)};
        }
        opaque &= c[3] == 255;
        grey &= c[0] == c[1] && c[1] == c[2];
        if (paletteFits) {
            auto [it, inserted] = seen.emplace(key(c), std::uint8_t(colours.size()));
            if (inserted) {
                // The 257th colour ends the palette attempt. Its number has wrapped to 0 but never
                // reaches indices, and opaque and grey are already updated when the loop
                // continues.
                if (colours.size() == 256) {
                    paletteFits = false;
                    continue;
                }
                colours.push_back(c);
            }
            indices[i] = it->second;
        }
    }
    if (seen.size() > 256) paletteFits = false;
    // The limit concerns turning colour into grey; a source that is grey already is not held back
    // by it.
    grey &= limits.allowGreyConversion || !isColour;

    // Copies the kept channels at 8 bits each. Callers pass colour type 0, 2 or 4.
    auto channelsOnly = [&](int colorType) {
        const int newChannels = colorType == 0 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4;
        ReducedImage out;
        png::ImageHeader header = h;
        header.colorType = std::uint8_t(colorType);
        out.image.header = header;
        out.image.rowBytes = std::size_t(header.rowBytes(h.width));
        out.image.rows.resize(out.image.rowBytes * h.height);
        const std::uint8_t* s = image.rows.data();
        std::uint8_t* d = out.image.rows.data();
        for (std::size_t i = 0; i < pixels; ++i, s += channels, d += newChannels) {
            if (newChannels == 1) d[0] = s[0];
            else if (newChannels == 2) d[0] = s[0], d[1] = s[channels - 1];
            else if (newChannels == 3) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
        return out;
    };

    if (grey && opaque) {
        auto out = channelsOnly(0);
        // channelsOnly(0) yields one byte per pixel, the layout reduceGrey8() expects; if no lower
        // depth fits, the 8-bit grey image is the result.
        if (auto lower = reduceGrey8(out.image, {}, limits)) return lower;
        return out;
    }
    if (paletteFits && limits.allowPalette) return paletteImage(h, colours, indices, limits.allowBitDepthReduction);
    // Opaque grey has returned above, so a grey image here has an alpha channel to keep.
    if (grey && isColour) return channelsOnly(hasAlpha ? 4 : 0);
    if (opaque && hasAlpha) return channelsOnly(isColour ? 2 : 0);
    return std::nullopt;
}

}  // namespace

std::optional<ReducedImage> reduceLosslessly(const RawImage& image, ByteView palette, ByteView transparency,
                                             ReductionLimits limits) {
    const auto& h = image.header;
    if (h.bitDepth == 16) return std::nullopt;
    switch (h.colorType) {
        case 3: return reducePalette(image, palette, transparency, limits);
        // reduceGrey8() reads one sample per byte, so grey images already below 8 bits are not
        // passed to it.
        case 0: return h.bitDepth == 8 ? reduceGrey8(image, transparency, limits) : std::nullopt;
        default: return reduceTrueColour(image, transparency, limits);
    }
}

}  // namespace mirelo::pngcore
