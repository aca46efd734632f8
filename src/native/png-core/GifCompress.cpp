// mirl_gif_compress: the GIF block rewriter behind the flat C function.
#include "GifOptimizer.h"
#include "ResultBuffer.h"
#include "mirl_png_core.h"

extern "C" uint8_t* mirl_gif_compress(const uint8_t* data, size_t length, bool keep_metadata, int32_t level,
                                      size_t* out_length) {
    if (!data || level < 1 || level > 5 || length < 14 || !out_length) return nullptr;
    *out_length = 0;
    try {
        const auto result = mirelo::pngcore::gif::optimise({data, length}, keep_metadata, level);
        if (!result) return nullptr;
        return mirelo::pngcore::releaseToCaller(*result, out_length);
    } catch (...) {
        return nullptr;
    }
}
