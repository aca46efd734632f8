// Decoding of still PNGs and APNG frames to 8-bit RGBA under a memory limit.
#pragma once

#include <cstdint>
#include <optional>

#include "RawImage.h"

namespace mirelo::pngcore {

// Every full decode of the palette and animation paths stays within this many bytes.
inline constexpr std::uint64_t decodeMemoryLimit = 268'435'456;

// The PLTE and tRNS payloads among the chunks that precede the image data (empty when absent).
struct PaletteChunks {
    ByteView palette;
    ByteView transparency;
};
PaletteChunks paletteChunks(const png::FileLayout& layout);

// Decodes one frame of a parsed file (frame 0 is the default image) into RGBA. Nothing on any failure
// or when its RGBA form would exceed the limit.
std::optional<RgbaImage> decodeFrameRgba(const png::FileLayout& layout, std::size_t frameIndex,
                                         std::uint64_t limit = decodeMemoryLimit);

}  // namespace mirelo::pngcore
