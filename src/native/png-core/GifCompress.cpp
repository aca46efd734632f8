// mirl_gif_compress: the GIF block rewriter behind the flat C function.
#include "GifOptimizer.h"
#include "ResultBuffer.h"
#include "mirl_png_core.h"

// Checks the arguments, runs the GIF optimiser and turns its outcome into a status code, letting
// no exception cross the C boundary. Once the output pointers are accepted both are cleared, so a
// rejected file leaves null and 0.
extern "C" int32_t mirl_gif_compress(const uint8_t* data, size_t length, bool keep_metadata, int32_t level,
                                     uint8_t** out, size_t* out_size) {
    if (!out || !out_size) return MIRL_PNG_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    // The 13-byte GIF header and at least one block byte must be there, since the optimiser reads
    // the header unchecked.
    if (!data || level < 1 || level > 5 || length < 14) return MIRL_PNG_INVALID_ARGUMENT;
    try {
        const auto result = mirelo::pngcore::gif::optimise({data, length}, keep_metadata, level);
        if (!result) return MIRL_PNG_INVALID_FILE;
        return mirelo::pngcore::releaseToCaller(*result, out, out_size);
    } catch (...) {
        return MIRL_PNG_FAILED;
    }
}
