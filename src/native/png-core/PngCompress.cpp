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
    png::ChunkReader reader(data);
    while (auto chunk = reader.next()) {
        if (chunk->type == png::types::acTL) return true;
        if (chunk->type == png::types::IDAT || chunk->type == png::types::IEND) return false;
    }
    return false;
}

png::Bytes compressStill(png::ByteView data, int level) {
    if (level == 5) return lossless(data);
    auto palette = efficient(data, level);
    if (!palette) return lossless(data);
    if (palette->size() * 100 <= data.size() * 85) return std::move(*palette);
    png::Bytes plain = lossless(data);
    return palette->size() < plain.size() ? std::move(*palette) : std::move(plain);
}

png::Bytes compressFile(png::ByteView input, int level) {
    return isAnimated(input) ? optimiseAnimation(input, level) : compressStill(input, level);
}

}  // namespace
}  // namespace mirelo::pngcore

extern "C" uint8_t* mirl_png_compress(const uint8_t* data, size_t length, int32_t level, size_t* out_length) {
    using namespace mirelo::pngcore;
    if (!data || level < 1 || level > 5 || length < 33 || !out_length) return nullptr;
    *out_length = 0;
    try {
        const mirelo::png::ByteView input(data, length);
        if (!mirelo::png::hasSignature(input)) return nullptr;
        return releaseToCaller(compressFile(input, level), out_length);
    } catch (...) {
        return nullptr;
    }
}
