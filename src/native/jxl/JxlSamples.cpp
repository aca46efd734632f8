// Turning premultiplied four-sample frames into the samples libjxl is given.
#include "JxlSamples.h"

#include "mirelo/imaging/Unpremultiply.h"

#include <algorithm>

namespace mirelo::native::jxl {
namespace {

// Converts premultiplied four-sample pixels for libjxl in one of three ways picked by
// prepareSamples: dropping the fourth sample, or dividing colour by alpha at 8 or 16 bits.
// prepareSamples sizes the output first, since the helpers write through raw pointers without
// checking bounds. The 16-bit path assembles samples from bytes, so it depends on neither
// alignment nor host byte order.
void dropFourth(const std::uint8_t* in, std::size_t pixelCount, std::size_t sampleBytes, std::uint8_t* out) {
    const std::size_t outPixel = 3 * sampleBytes;
    for (std::size_t i = 0; i < pixelCount; ++i, in += 4 * sampleBytes, out += outPixel)
        std::copy(in, in + outPixel, out);
}

void unpremultiply8(const std::uint8_t* in, std::size_t pixelCount, std::uint8_t* out) {
    for (std::size_t i = 0; i < pixelCount; ++i, in += 4, out += 4) {
        const std::uint32_t a = in[3];
        // Opaque pixels are the same in both forms, and zero alpha leaves nothing to divide by, so
        // both are copied whole.
        if (a == 0 || a == 255) {
            std::copy(in, in + 4, out);
            continue;
        }
        for (int c = 0; c < 3; ++c) out[c] = straightSample8(in[c], a);
        out[3] = in[3];
    }
}

std::uint32_t load16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
void store16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void unpremultiply16(const std::uint8_t* in, std::size_t pixelCount, std::uint8_t* out) {
    for (std::size_t i = 0; i < pixelCount; ++i, in += 8, out += 8) {
        const std::uint64_t a = load16(in + 6);
        if (a == 0 || a == 65535) {
            std::copy(in, in + 8, out);
            continue;
        }
        for (int c = 0; c < 3; ++c) store16(out + 2 * c, straightSample16(load16(in + 2 * c), a));
        std::copy(in + 6, in + 8, out + 6);
    }
}

}  // namespace

void prepareSamples(const std::uint8_t* pixels, std::size_t pixelCount, std::uint32_t bitsPerSample, bool withAlpha,
                    std::vector<std::uint8_t>& out) {
    // Expects 8 or 16 bits; with alpha, a sample size other than one byte takes the 16-bit path.
    const std::size_t sampleBytes = bitsPerSample / 8;
    // Two 16-bit pixels take 16 bytes with alpha and 12 without, though the input has four samples
    // per pixel either way.
    out.resize(pixelCount * (withAlpha ? 4 : 3) * sampleBytes);
    if (!withAlpha)
        dropFourth(pixels, pixelCount, sampleBytes, out.data());
    else if (sampleBytes == 1)
        unpremultiply8(pixels, pixelCount, out.data());
    else
        unpremultiply16(pixels, pixelCount, out.data());
}

}  // namespace mirelo::native::jxl
