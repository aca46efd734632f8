// Hands quantised blocks to the library's coefficient interface, which writes markers, scans and codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "BlockLayout.h"
#include "EncoderTuning.h"
#include "JpegBackend.h"

namespace mirelo::native::jpeg {

struct QuantisedImage {
    FrameLayout layout;
    std::array<QuantTable, 2> tables;                    // luma, chroma
    std::array<std::vector<std::int16_t>, 3> blocks;     // natural order, rows of layout's blocks
};

// Appends one complete JPEG: baseline when `script` is empty, else progressive with that script,
// Huffman tables optimised for the image either way. False on a library error (stream then invalid).
bool writeCoefficients(const QuantisedImage& image, std::span<const jpeg_scan_info> script,
                       std::span<const std::uint8_t> icc, std::vector<std::uint8_t>& stream);

}  // namespace mirelo::native::jpeg
