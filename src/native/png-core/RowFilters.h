// PNG row filters: undoing them on decode and choosing them on encode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::pngcore {

using png::ByteView;
using png::Bytes;

// How the encoder picks each row's filter.
enum class FilterStrategy {
    none,     // filter 0 on every row
    paeth,    // filter 4 on every row
    minSum,   // per row, the filter with the smallest sum of absolute signed bytes
    entropy,  // per row, the filter whose output has the smallest byte entropy
};

// Undoes one row's filter in place. `previous` is the unfiltered row above (null for the first row).
// False for an unknown filter type.
bool unfilterRow(std::uint8_t filterType, std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
                 int stride);

// Filters rows of `rowBytes` bytes into the PNG stream form (a filter byte before every row).
Bytes filterImage(ByteView raw, std::size_t rowBytes, std::size_t rows, int stride, FilterStrategy strategy);

}  // namespace mirelo::pngcore
