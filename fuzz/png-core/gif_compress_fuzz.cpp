// Fuzzes mirl_gif_compress: the first byte picks the level and the metadata flag, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mirl_png_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int level = 1 + data[0] % 5;
    const bool keepMetadata = data[0] & 0x80;
    uint8_t* out = nullptr;
    size_t length = 0;
    const int32_t status = mirl_gif_compress(data + 1, size - 1, keepMetadata, level, &out, &length);
    // A failure leaves nothing behind; a success always hands back a file.
    if ((status == MIRL_PNG_OK) != (out != nullptr && length > 0)) std::abort();
    mirl_png_free(out);
    return 0;
}
