// Sampling, palette-size search, refinement and dithered remapping of still images.
#include "PalettePath.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "LevelTable.h"
#include "Lossless.h"
#include "Metadata.h"
#include "PngDecode.h"
#include "PngWrite.h"
#include "Posterize.h"
#include "Quantizer.h"

namespace mirelo::pngcore {
namespace {

constexpr std::size_t maxSamples = 16'384;
// Pixels with a lower alpha do not shape the palette, and the translucent paths in efficient()
// keep their bytes as they are.
constexpr std::uint8_t sampleAlphaFloor = 32;
// Tried in ascending order, so the first size that is good enough is also the smallest. The last
// is 256, the most a byte index can address.
constexpr std::array<std::size_t, 10> paletteCandidates{16, 24, 32, 48, 64, 96, 128, 176, 224, 256};
// A single block above this mean error rejects the whole remap, at every level.
constexpr int maxBlockMeanError = 96;

inline std::uint32_t rgbaKey(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Symmetric around zero: 2.5 gives 3 and -2.5 gives -3, so signed errors are not biased to one
// side.
inline int roundHalfAway(double x) { return int(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

struct Sampling {
    std::vector<RgbaColour> samples;
    bool flat = false;
};

// Takes one pseudo-random pixel from each of n equal stretches of the image. The seed is fixed, so
// the same image gives the same samples and the same output.
Sampling samplePixels(const RgbaImage& image) {
    const std::size_t n_pixels = std::size_t(image.width) * image.height;
    const std::size_t n = std::min(n_pixels, maxSamples);
    Sampling out;
    out.samples.reserve(n);
    std::uint32_t s = 2'891'336'453u;
    std::size_t repeats = 0;
    const std::uint8_t* px = image.pixels.data();
    for (std::size_t i = 0; i < n; ++i) {
        // With 40,000 pixels and 16,384 samples the first stretches are 0 to 1 and 2 to 3. Since n
        // never exceeds the pixel count, no stretch is empty and the modulo below cannot divide by
        // zero.
        const std::size_t begin = i * n_pixels / n, end = (i + 1) * n_pixels / n;
        const std::uint32_t h0 = (s ^ (s >> ((s >> 28) + 4))) * 277'803'737u;
        const std::uint32_t h = h0 ^ (h0 >> 22);
        s += 747'796'405u;
        const std::size_t index = begin + h % (end - begin);
        const std::uint8_t* p = px + index * 4;
        // Alpha is stored as 255 because the palette describes colour only; efficient() takes
        // alpha from the source pixel again.
        if (p[3] >= sampleAlphaFloor) out.samples.push_back({p[0], p[1], p[2], 255});
        // Compares with the pixel before it in memory, which for the first column is the last
        // pixel of the row above.
        if (index > 0 && rgbaKey(p) == rgbaKey(p - 4)) ++repeats;
    }
    // Flat means more than 60 percent repeats: of 1,000 samples, 600 is not enough and 601 is.
    out.flat = repeats * 100 > n * 60;
    return out;
}

std::vector<RgbaColour> toPalette(const WeightedColorSpace& space, const std::vector<ColourVector>& vectors) {
    std::vector<RgbaColour> out;
    out.reserve(vectors.size());
    for (const auto& v : vectors) {
        auto c = space.toColour(v);
        c[3] = 255;
        out.push_back(c);
    }
    return out;
}

std::vector<ColourVector> toVectors(const WeightedColorSpace& space, const std::vector<RgbaColour>& palette) {
    std::vector<ColourVector> out;
    out.reserve(palette.size());
    for (const auto& c : palette) out.push_back(space.toVector(c[0], c[1], c[2], c[3]));
    return out;
}

struct Distinct {
    RgbaColour colour;
    std::size_t count;
    ColourVector vector;
};

// Chooses the palette size and returns the refined 8-bit palette.
std::vector<RgbaColour> choosePalette(const WeightedColorSpace& space, const Sampling& sampling,
                                      const LossyLevel& params) {
    // Maps a colour to its place in distinct. The later steps walk the vector, whose first-seen
    // order does not depend on hashing.
    std::unordered_map<std::uint32_t, std::size_t> histogram;
    std::vector<Distinct> distinct;
    for (const auto& c : sampling.samples) {
        auto [it, inserted] = histogram.emplace(rgbaKey(c.data()), distinct.size());
        if (inserted) distinct.push_back({c, 0, space.toVector(c[0], c[1], c[2], c[3])});
        ++distinct[it->second].count;
    }
    std::vector<CountedColour> counted;
    counted.reserve(distinct.size());
    for (const auto& d : distinct) counted.push_back({d.vector, double(d.count)});
    const std::size_t D = distinct.size();
    // Kept across the candidates: each size continues splitting from the one before instead of
    // starting again.
    SplittingQuantizer quantizer(counted);

    for (std::size_t k : paletteCandidates) {
        const std::size_t target = std::min(k, D);
        while (quantizer.size() < target && quantizer.split()) {
        }
        // The error is measured on colours rounded to 8 bits, as they would be written, not on the
        // quantizer's exact vectors.
        const auto palette = toPalette(space, quantizer.palette());
        const auto vectors = toVectors(space, palette);
        double sum = 0;
        int largest = 0;
        for (const auto& d : distinct) {
            const auto& p = palette[nearestIndex(vectors, d.vector)];
            for (int ch = 0; ch < 3; ++ch) {
                const int diff = int(d.colour[ch]) - int(p[ch]);
                sum += double(diff) * diff * double(d.count);
                largest = std::max(largest, std::abs(diff));
            }
        }
        // Mean over three channels and all samples, repeats included. The sample list must not be
        // empty; efficient() returns earlier if it is.
        const double rmse = std::sqrt(sum / (3.0 * double(sampling.samples.size())));
        // Once k reaches the number of distinct colours, larger sizes add nothing: with 20
        // colours, 24 is the last size tried. A flat image must also keep its worst channel error
        // in bounds, as banding shows there. If no size passes, the last one stands.
        if (D <= k || (rmse <= params.paletteRmseLimit && (!sampling.flat || largest <= params.flatChannelLimit)))
            break;
    }
    auto refined = quantizer.palette();
    // Refinement runs only on the chosen size, and in exact vectors, so rounding to 8 bits happens
    // once at the end.
    for (int round = 0; round < params.kMeansRounds; ++round) kMeansStep(refined, counted);
    return toPalette(space, refined);
}

// Gradient blocks of a flat image: small per-block ranges that still span a visible step.
std::vector<bool> gradientBlocks(const RgbaImage& image, std::size_t blocksX, std::size_t blocksY) {
    // The first three values are channel minimums and the last three maximums, started at opposite
    // ends so that the first pixel sets both.
    std::vector<std::array<std::uint8_t, 6>> ranges(blocksX * blocksY, {255, 255, 255, 0, 0, 0});
    for (std::size_t y = 0; y < image.height; ++y) {
        const std::uint8_t* p = image.pixels.data() + y * image.width * 4;
        auto* rowBlocks = ranges.data() + (y / 8) * blocksX;
        for (std::size_t x = 0; x < image.width; ++x, p += 4) {
            auto& r = rowBlocks[x / 8];
            for (int ch = 0; ch < 3; ++ch) {
                r[ch] = std::min(r[ch], p[ch]);
                r[3 + ch] = std::max(r[3 + ch], p[ch]);
            }
        }
    }
    std::vector<bool> gradient(ranges.size());
    for (std::size_t b = 0; b < ranges.size(); ++b) {
        const auto& r = ranges[b];
        int widest = 0, lo = 255, hi = 0;
        for (int ch = 0; ch < 3; ++ch) {
            widest = std::max(widest, r[3 + ch] - r[ch]);
            lo = std::min<int>(lo, r[ch]);
            hi = std::max<int>(hi, r[3 + ch]);
        }
        // widest is the largest range within one channel, while lo and hi span all three channels
        // together. Red 100 to 110, green 100 to 108 and blue 130 to 135 give 10 and 35, a
        // gradient. A solid block has widest 0 and is never one.
        gradient[b] = widest >= 1 && widest <= 24 && hi - lo > 16;
    }
    return gradient;
}

// badBlock has one flag per 8 by 8 block, row by row. When accepted is false, efficient() gives up
// on the image.
struct Remap {
    Bytes indices;
    std::vector<bool> badBlock;
    bool accepted = false;
};

// Maps each pixel to a palette index while spreading the rounding error to its neighbours, and
// measures the damage in the same pass. The totals decide acceptance, and the block flags let the
// caller replace poor blocks.
Remap remapWithDithering(const WeightedColorSpace& space, const RgbaImage& image, const std::vector<RgbaColour>& palette,
                         bool flat, const LossyLevel& params) {
    const std::size_t w = image.width, h = image.height;
    const std::size_t blocksX = (w + 7) / 8, blocksY = (h + 7) / 8;
    const auto gradient = flat ? gradientBlocks(image, blocksX, blocksY) : std::vector<bool>{};
    const auto vectors = toVectors(space, palette);

    std::unordered_map<std::uint32_t, std::uint8_t> exact;
    for (std::size_t i = 0; i < palette.size(); ++i)
        exact.emplace(std::uint32_t(palette[i][0]) | std::uint32_t(palette[i][1]) << 8 |
                          std::uint32_t(palette[i][2]) << 16,
                      std::uint8_t(i));
    // One slot per cell of 4 by 4 by 4 colours, filled on first use. The type is wider than a byte
    // so that -1 can mark an empty slot beside indices 0 to 255.
    std::vector<std::int16_t> cache(64 * 64 * 64, -1);
    auto lookup = [&](int r, int g, int b) -> std::uint8_t {
        // Palette colours are looked up first so that they map to themselves; the cell's shared
        // answer could be a close neighbour.
        if (auto it = exact.find(std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16); it != exact.end())
            return it->second;
        const std::size_t cell = std::size_t(r >> 2) << 12 | std::size_t(g >> 2) << 6 | std::size_t(b >> 2);
        if (cache[cell] < 0) {
            // The cell's centre stands for all its colours, so the answer does not depend on which
            // came first. For 200, 13, 7 the centre is 202, 14, 6.
            const auto centre = space.toVector(std::uint8_t(4 * (r >> 2) + 2), std::uint8_t(4 * (g >> 2) + 2),
                                               std::uint8_t(4 * (b >> 2) + 2), 255);
            cache[cell] = std::int16_t(nearestIndex(vectors, centre));
        }
        return std::uint8_t(cache[cell]);
    };

    Remap out;
    out.indices.resize(w * h);
    // Two rows are enough, as error reaches only the current row and the next. The extra slot at
    // each end takes what spills past the edges, so the loop needs no bounds checks.
    std::vector<float> errorRows[2] = {std::vector<float>((w + 2) * 3, 0.f), std::vector<float>((w + 2) * 3, 0.f)};
    std::vector<std::array<std::int64_t, 3>> blockSums(blocksX * blocksY, {0, 0, 0});
    std::vector<std::uint32_t> blockCounts(blocksX * blocksY, 0);
    double squaredError = 0;
    std::size_t badPixels = 0;

    for (std::size_t y = 0; y < h; ++y) {
        float* current = errorRows[y & 1].data();
        float* below = errorRows[(y & 1) ^ 1].data();
        // Rows alternate direction, which keeps the spread error from drifting to one side in
        // visible trails.
        const bool forward = (y & 1) == 0;
        const std::uint8_t* row = image.pixels.data() + y * w * 4;
        for (std::size_t step = 0; step < w; ++step) {
            const std::size_t x = forward ? step : w - 1 - step;
            const std::uint8_t* p = row + x * 4;
            const std::size_t block = (y / 8) * blocksX + x / 8;
            float strength = 0;
            // Dithering is off for translucent pixels, and in a flat image outside gradient
            // blocks, where it would put noise into plain areas.
            if (p[3] == 255 && (!flat || gradient[block])) {
                bool smooth = true;
                if (x > 0) {
                    const std::uint8_t* left = p - 4;
                    // A jump of more than 32 from the left neighbour in any channel counts as an
                    // edge and is not dithered. The left pixel is used in both scan directions,
                    // and the first column counts as smooth.
                    for (int ch = 0; ch < 3; ++ch) smooth &= std::abs(int(p[ch]) - int(left[ch])) <= 32;
                }
                if (smooth) strength = float(params.ditherStrength);
            }
            float* err = current + (x + 1) * 3;
            int value[3];
            for (int ch = 0; ch < 3; ++ch)
                value[ch] = std::clamp(roundHalfAway(double(p[ch]) + double(strength) * err[ch]), 0, 255);
            const std::uint8_t index = lookup(value[0], value[1], value[2]);
            out.indices[y * w + x] = index;
            const auto& chosen = palette[index];

            float diff[3];
            // Measured from the adjusted value, so error received from neighbours is passed on
            // too. With strength 0 the value is the source pixel, and the received error ends
            // there.
            for (int ch = 0; ch < 3; ++ch) diff[ch] = float(value[ch] - int(chosen[ch]));
            const std::ptrdiff_t ahead = forward ? 1 : -1;
            float* next = current + (std::ptrdiff_t(x + 1) + ahead) * 3;
            float* belowPrev = below + (std::ptrdiff_t(x + 1) - ahead) * 3;
            float* belowHere = below + (x + 1) * 3;
            float* belowNext = below + (std::ptrdiff_t(x + 1) + ahead) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                // The Floyd-Steinberg weights: an error of 16 sends 7 ahead, 3, 5 and 1 to the row
                // below. The four shares add up to the whole, so no error is lost or added.
                next[ch] += diff[ch] * (7.f / 16.f);
                belowPrev[ch] += diff[ch] * (3.f / 16.f);
                belowHere[ch] += diff[ch] * (5.f / 16.f);
                belowNext[ch] += diff[ch] * (1.f / 16.f);
            }

            double largest = 0;
            for (int ch = 0; ch < 3; ++ch) {
                // Judged against the source pixel, not the dithered value, and scaled by opacity:
                // a difference of 100 at alpha 51 counts as 20.
                const double e = (double(p[ch]) - double(chosen[ch])) * p[3] / 255.0;
                largest = std::max(largest, std::abs(e));
                squaredError += e * e;
                // Sums keep their sign, so dithering that averages out, such as +10 and -10, adds
                // nothing, while a colour shift across the block builds up.
                blockSums[block][ch] += roundHalfAway(e);
            }
            ++blockCounts[block];
            if (largest > params.badPixelLimit) ++badPixels;
        }
        std::fill(current, current + (w + 2) * 3, 0.f);  // becomes the row below the next one
    }

    const std::size_t pixelCount = w * h;
    const double rmse = std::sqrt(squaredError / (3.0 * double(pixelCount)));
    double worstBlock = 0;
    std::size_t badBlocks = 0;
    out.badBlock.assign(blockSums.size(), false);
    for (std::size_t b = 0; b < blockSums.size(); ++b) {
        if (!blockCounts[b]) continue;
        double mean = 0;
        // The block's score is its worst channel, so a shift in one channel is not hidden by two
        // good ones.
        for (int ch = 0; ch < 3; ++ch) mean = std::max(mean, double(std::llabs(blockSums[b][ch])) / blockCounts[b]);
        worstBlock = std::max(worstBlock, mean);
        if (mean > params.badBlockLimit) {
            out.badBlock[b] = true;
            ++badBlocks;
        }
    }
    // Up to one pixel or block in a thousand may be bad. An image of fewer than 1,000 blocks is
    // therefore rejected by its first bad block, and flags reach the caller only for larger ones.
    out.accepted = !(rmse > params.remapRmseLimit || badPixels * 1000 > pixelCount || worstBlock > maxBlockMeanError ||
                     badBlocks * 1000 > blockSums.size());
    return out;
}

// Palette of the distinct colours in first-appearance order, or nothing past 256.
std::optional<std::pair<std::vector<RgbaColour>, Bytes>> exactPalette(const Bytes& pixels) {
    std::unordered_map<std::uint32_t, std::uint8_t> seen;
    std::vector<RgbaColour> palette;
    Bytes indices(pixels.size() / 4);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint8_t* p = pixels.data() + i * 4;
        // At 256 colours the cast wraps to 0, but a further new colour returns just below, before
        // that value is used. Exactly 256 colours still succeed.
        auto [it, inserted] = seen.emplace(rgbaKey(p), std::uint8_t(palette.size()));
        if (inserted) {
            if (palette.size() == 256) return std::nullopt;
            palette.push_back({p[0], p[1], p[2], p[3]});
        }
        indices[i] = it->second;
    }
    return std::make_pair(std::move(palette), std::move(indices));
}

}  // namespace

// Metadata goes in before the recompression, so the optimiser sees the colour profile and avoids
// reductions that would not fit it.
png::Bytes finishLossyFile(png::Bytes written, png::ByteView source) {
    return lossless(withMetadata(written, source), {.preset = LosslessPreset::keepFilters});
}

// Tries the cheapest faithful form first: an exact palette, then posterised RGBA for flat
// translucent images, then a dithered palette. Returns nothing when the image is unsuitable or the
// remap too poor. The level must be 1 to 4, as it indexes the parameter table.
std::optional<png::Bytes> efficient(png::ByteView data, int level) {
    // Byte 24 of a PNG is the bit depth in IHDR: 8 bytes of signature, 8 of chunk length and type,
    // 8 of width and height come before it.
    if (data.size() > 24 && data[24] == 16) return std::nullopt;
    std::optional<RgbaImage> decoded;
    try {
        const auto layout = png::parseFileLayout(data);
        // Every file this path writes is palette or RGBA, which a grey profile cannot describe.
        if (hasGreyProfile(layout)) return std::nullopt;
        decoded = decodeFrameRgba(layout, 0);
    } catch (const png::ChunkError&) {
        return std::nullopt;
    }
    if (!decoded) return std::nullopt;
    const RgbaImage& image = *decoded;
    const LossyLevel& params = lossyLevel(level);

    if (auto exact = exactPalette(image.pixels))
        return finishLossyFile(writeIndexedPNG(image.width, image.height, exact->first, exact->second), data);

    const Sampling sampling = samplePixels(image);
    // Happens when every sampled pixel is nearly transparent; the palette search needs at least
    // one colour.
    if (sampling.samples.empty()) return std::nullopt;
    bool anyTranslucent = false;
    for (std::size_t i = 3; i < image.pixels.size() && !anyTranslucent; i += 4) anyTranslucent = image.pixels[i] != 255;

    if (sampling.flat && anyTranslucent) {
        Bytes pixels = image.pixels;
        // Alpha is never changed here, only colour.
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            if (pixels[i + 3] < sampleAlphaFloor) continue;
            for (int ch = 0; ch < 3; ++ch) pixels[i + ch] = posterize(pixels[i + ch], params.flatPosterizeStep);
        }
        return finishLossyFile(writeRgbaPNG(image.width, image.height, pixels), data);
    }

    const WeightedColorSpace space;
    const auto palette = choosePalette(space, sampling, params);
    const Remap remap = remapWithDithering(space, image, palette, sampling.flat, params);
    if (!remap.accepted) return std::nullopt;

    if (!anyTranslucent) return finishLossyFile(writeIndexedPNG(image.width, image.height, palette, remap.indices), data);

    // Must match the block grid of remapWithDithering, or the flags would be read for the wrong
    // blocks.
    const std::size_t w = image.width, blocksX = (w + 7) / 8;
    Bytes pixels(image.pixels.size());
    for (std::size_t i = 0; i < remap.indices.size(); ++i) {
        const std::uint8_t* src = image.pixels.data() + i * 4;
        std::uint8_t* dst = pixels.data() + i * 4;
        const std::size_t x = i % w, y = i / w;
        if (src[3] < sampleAlphaFloor) {
            std::copy(src, src + 4, dst);
        } else if (remap.badBlock[(y / 8) * blocksX + x / 8]) {
            // Posterising the source colour bypasses the palette, whose match was too far off in
            // this block.
            for (int ch = 0; ch < 3; ++ch) dst[ch] = posterize(src[ch], params.badBlockPosterizeStep);
            dst[3] = src[3];
        } else {
            const auto& c = palette[remap.indices[i]];
            dst[0] = c[0], dst[1] = c[1], dst[2] = c[2], dst[3] = src[3];
        }
    }
    // Palette colours now carry the source alpha, so each colour and alpha pair counts separately.
    // If at most 256 pairs remain, an indexed file holds them exactly; otherwise RGBA is written.
    if (auto exact = exactPalette(pixels))
        return finishLossyFile(writeIndexedPNG(image.width, image.height, exact->first, exact->second), data);
    return finishLossyFile(writeRgbaPNG(image.width, image.height, pixels), data);
}

}  // namespace mirelo::pngcore
