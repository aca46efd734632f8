// Writing PNG image data and the palette and RGBA files of the lossy paths.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "RawImage.h"
#include "RowFilters.h"

namespace mirelo::pngcore {

using RgbaColour = std::array<std::uint8_t, 4>;

// Filters rows and compresses them with zlib at `zlibLevel`.
Bytes compressRows(const RawImage& image, FilterStrategy strategy, int zlibLevel);

// A plain PNG: signature, IHDR, PLTE and tRNS when given, one IDAT, IEND.
Bytes assemblePNG(const png::ImageHeader& header, ByteView palette, ByteView transparency, ByteView stream);

// PLTE and tRNS payloads for palette entries (tRNS empty when every entry is opaque; otherwise one alpha
// per entry, untrimmed).
void paletteChunkData(const std::vector<RgbaColour>& palette, Bytes& plte, Bytes& trns);

// The fastest-setting palette file (colour type 3, depth 8) and RGBA file (colour type 6, depth 8).
Bytes writeIndexedPNG(std::uint32_t width, std::uint32_t height, const std::vector<RgbaColour>& palette,
                      const Bytes& indices);
Bytes writeRgbaPNG(std::uint32_t width, std::uint32_t height, const Bytes& pixels);

}  // namespace mirelo::pngcore
