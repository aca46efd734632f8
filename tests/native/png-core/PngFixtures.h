// Test fixtures made with libpng and giflib, and reference decoders to compare results against.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::testing {

using Bytes = std::vector<std::uint8_t>;

struct PngSpec {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colorType = 6;
    int bitDepth = 8;
    bool interlaced = false;
    Bytes rows;  // packed rows as libpng takes them (big-endian 16-bit samples)
    Bytes palette;
    Bytes transparency;
    std::vector<std::pair<std::string, std::string>> texts;  // tEXt chunks
    Bytes iccProfile;                                          // an iCCP chunk when not empty
};

// Writes a PNG with libpng.
Bytes writePng(const PngSpec& rule);
Bytes writeRgba8(std::uint32_t width, std::uint32_t height, const Bytes& rgba);

// Decodes with libpng into RGBA, 8 bits per channel (or 16 bits big-endian for 16-bit files).
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;  // of the file
    int colorType = 0;
    Bytes rgba;
};
// With `strict`, libpng's benign errors (such as a profile that does not fit the colour type) fail the decode.
std::optional<Decoded> decodePng(const Bytes& file, bool strict = false);

// Every frame of an APNG (or the one image of a PNG), each decoded alone with libpng.
std::vector<Decoded> decodeFrames(const Bytes& file);

// Builds an APNG from RGBA frames of the full canvas size (frame i takes controls[i]).
Bytes buildApng(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& frames,
                const std::vector<png::FrameControl>& controls, std::uint32_t playCount, bool separateDefault);

// A deterministic noisy photo-like RGBA image.
Bytes noiseImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed, bool alpha);
Bytes gradientImage(std::uint32_t width, std::uint32_t height);

std::vector<png::ChunkType> chunkTypes(const Bytes& file);

// GIF fixtures through giflib.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    Bytes indices;
    std::vector<std::array<std::uint8_t, 3>> localPalette;  // empty: use the global table
    int delay = 0;          // 1/100 s
    int transparent = -1;   // index, or -1
    int disposal = 0;
    bool interlaced = false;
    int controlPayloadSize = 4;  // a larger size pads the graphic control extension with zero bytes
};
struct GifSpec {
    int width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> globalPalette;
    std::vector<GifFrame> frames;
    bool loop = false;
    std::string comment;
};
Bytes writeGif(const GifSpec& rule);

// Decoded with giflib: per frame, its geometry, delay, transparency and pixels as RGB(A) through its palette.
struct DecodedGifFrame {
    int left = 0, top = 0, width = 0, height = 0, delay = 0, disposal = 0;
    bool interlaced = false;
    bool hasLocalTable = false;
    Bytes indices;
    std::vector<std::array<std::uint8_t, 4>> pixels;  // alpha 0 where transparent
};
struct DecodedGif {
    int width = 0, height = 0;
    bool loop = false;
    bool hasComment = false;
    std::vector<DecodedGifFrame> frames;
};
std::optional<DecodedGif> decodeGif(const Bytes& file);

}  // namespace mirelo::testing
