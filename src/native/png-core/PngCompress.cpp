// mirl_png_compress: choosing between the palette, lossless and animation paths.
#include <exception>

#include "AnimationPath.h"
#include "Lossless.h"
#include "PalettePath.h"
#include "ResultBuffer.h"
#include "mirl_png_core.h"

namespace mirelo::pngcore {
namespace {

// True when an acTL precedes the image data, which is what makes a file animated.
bool isAnimated(png::ByteView data) {
    // Chunks are read in file order and the walk ends at the first one that settles the question.
    // A file that runs out before any of them counts as still.
    png::ChunkReader reader(data);
    while (auto chunk = reader.next()) {
        if (chunk->type == png::types::acTL) return true;
        if (chunk->type == png::types::IDAT || chunk->type == png::types::IEND) return false;
    }
    return false;
}

// Level 5 goes straight to the lossless path, so only levels 1 to 4 can lose colours here. An
// empty result from efficient falls back to lossless.
png::Bytes compressStill(png::ByteView data, int level) {
    if (level == 5) return lossless(data);
    auto palette = efficient(data, level);
    if (!palette) return lossless(data);
    // A palette file of at most 85% of the input is taken without running the lossless path. For a
    // 1000-byte input, 850 bytes is accepted at once, while 851 bytes is compared with the
    // lossless result, which also wins ties.
    if (palette->size() * 100 <= data.size() * 85) return std::move(*palette);
    png::Bytes plain = lossless(data);
    return palette->size() < plain.size() ? std::move(*palette) : std::move(plain);
}

png::Bytes compressFile(png::ByteView input, int level) {
    return isAnimated(input) ? optimiseAnimation(input, level) : compressStill(input, level);
}

}  // namespace
}  // namespace mirelo::pngcore

extern "C" int32_t mirl_png_compress(const uint8_t* data, size_t length, int32_t level, uint8_t** out,
                                     size_t* out_size) {
    using namespace mirelo::pngcore;
    if (!out || !out_size) return MIRL_PNG_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    if (!data || level < 1 || level > 5 || length < 33) return MIRL_PNG_INVALID_ARGUMENT;
    try {
        const mirelo::png::ByteView input(data, length);
        if (!mirelo::png::hasSignature(input)) return MIRL_PNG_INVALID_FILE;
        return releaseToCaller(compressFile(input, level), out, out_size);
    } catch (...) {
        // No C++ exception may cross the C boundary, so a failed allocation, for instance, also
        // ends as this code.
        return MIRL_PNG_FAILED;
    }
}
