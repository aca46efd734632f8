// Calls the flat optimisers and owns their results for the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mirl_png_core.h"

namespace mirelo::testing {

// Both wrappers turn the optimisers' C-style output into an optional vector: any status other than
// MIRL_PNG_OK becomes nullopt, and on success the bytes are copied before the buffer is released.
inline std::optional<std::vector<std::uint8_t>> compressPng(const std::vector<std::uint8_t>& file, int level) {
    std::uint8_t* out = nullptr;
    size_t length = 0;
    if (mirl_png_compress(file.data(), file.size(), level, &out, &length) != MIRL_PNG_OK) return std::nullopt;
    std::vector<std::uint8_t> bytes(out, out + length);
    mirl_png_free(out);
    return bytes;
}

inline std::optional<std::vector<std::uint8_t>> compressGif(const std::vector<std::uint8_t>& file, int level,
                                                            bool keepMetadata) {
    std::uint8_t* out = nullptr;
    size_t length = 0;
    if (mirl_gif_compress(file.data(), file.size(), keepMetadata, level, &out, &length) != MIRL_PNG_OK)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(out, out + length);
    // The GIF optimiser's buffer goes back through the same mirl_png_free as the PNG one, after
    // the copy.
    mirl_png_free(out);
    return bytes;
}

}  // namespace mirelo::testing
