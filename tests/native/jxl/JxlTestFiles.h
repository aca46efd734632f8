// Test fixtures for the JPEG XL functions: files made with libjxl directly, a raw reader and a box parser.
#pragma once

#include "mirl_jxl.h"

#include <jxl/codestream_header.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::testing::jxl {

using Bytes = std::vector<std::uint8_t>;

struct Owned {
    std::uint8_t* data = nullptr;
    explicit Owned(std::uint8_t* p) : data(p) {}
    ~Owned() { mirl_jxl_free(data); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// Straight RGBA8 test pattern: a gradient, with an alpha ramp when asked.
Bytes patternRGBA8(std::uint32_t width, std::uint32_t height, bool withAlpha, std::uint32_t seed = 0);

// Premultiplies 8-bit RGBA the way the codec hands frames to the encoder.
Bytes premultiplied(const Bytes& straight);

struct EncodeArgs {
    std::vector<Bytes> frames;
    std::vector<std::uint32_t> durations;  // defaults to 0 each
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits = 8;
    bool alpha = false;
    std::uint32_t loops = 0;
    int level = 3;
    Bytes icc, exif, xmp;
};

// mirl_jxl_encode_rgba; empty on failure.
Bytes encodeRGBA(const EncodeArgs& args);

// A file written with libjxl directly, for sources the encoder under test does not make.
struct RawFrame {
    std::uint32_t duration = 0;
    std::string name;
};
struct RawSource {
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    bool alpha = false;
    std::uint32_t orientation = 1;
    std::vector<RawFrame> frames{RawFrame{}};
    std::uint32_t loops = 0;
    std::uint32_t tpsNumerator = 100;
    std::uint32_t bits = 8;
    bool floatSamples = false;
    bool extraDepthChannel = false;
    bool lossless = true;
    bool container = true;
    bool frameIndexBox = false;
};
Bytes rawEncode(const RawSource& source);

// What libjxl reads back, without un-premultiplying, in stored orientation.
struct RawFrameInfo {
    JxlFrameHeader header;
    std::string name;
};
struct RawDecoded {
    JxlBasicInfo info{};
    std::vector<RawFrameInfo> frames;
    Bytes firstFrame;          // 8-bit samples, channels as in the file
    std::uint32_t channels = 0;
    Bytes icc;
};
std::optional<RawDecoded> rawDecode(const Bytes& file);

struct Box {
    std::string type;
    Bytes bytes;  // header and payload
};
// Top-level boxes of container data; empty when the walk fails.
std::vector<Box> parseBoxes(const Bytes& file);
Bytes makeBox(const std::string& type, const Bytes& payload);

// A bare codestream header (signature, size, all-default metadata) declaring any size, with no image data.
Bytes headerOnlyCodestream(std::uint32_t width, std::uint32_t height);

// An sRGB-like profile made with lcms2 but with other primaries, so it cannot be mistaken for sRGB.
Bytes wideGamutProfile();

}  // namespace mirelo::testing::jxl
