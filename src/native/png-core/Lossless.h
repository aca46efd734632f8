// The lossless PNG/APNG optimiser: re-filtering, exact reductions and libdeflate recompression.
#pragma once

#include <chrono>

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::pngcore {

using png::ByteView;
using png::Bytes;

// Presets of the optimiser. `keepFilters` keeps the file's own row filters and recompresses at level 10;
// `searchFilters` tries four filter strategies with a quick evaluation, then compresses at level 11.
enum class LosslessPreset { keepFilters = 1, searchFilters = 2 };

struct LosslessSettings {
    LosslessPreset preset = LosslessPreset::searchFilters;
    std::chrono::milliseconds timeLimit{8000};
    std::uint64_t decompressedLimit = 536'870'912;
};

// An equivalent file (identical pixels, no chunk stripped, not interlaced) when strictly smaller, else an
// exact copy of the input. Never throws.
Bytes lossless(ByteView data, LosslessSettings settings = {});

}  // namespace mirelo::pngcore
