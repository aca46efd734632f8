// Fuzzes ImageCodec's format detection and decoding, then orients and converts what decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>

#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/imaging/Bitmap.h"

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)ImageCodec::inputFormat(bytes);
    (void)ImageCodec::completePNG(bytes);
    (void)PNGChunks::hasAnimation(bytes);

    std::optional<DecodedImage> decoded;
    try {
        decoded = ImageCodec::decode(bytes);
    } catch (const std::exception&) {
        return 0;  // refusing damaged input is the expected outcome
    }
    // A decoder must never hand back a raster beyond the pixel bound every caller relies on (JPEG XL and
    // SVG sides may pass 65,535).
    if (!PixelLimits::allowsCanvas(decoded->image.width(), decoded->image.height())) std::abort();
    if (decoded->frameCount < 1) std::abort();

    // Keep the follow-up work small so that the fuzzer spends its time in the decoders.
    if (decoded->image.width() * decoded->image.height() > 1 << 20) return 0;
    try {
        DecodedImage upright = ImageCodec::normalized(std::move(*decoded));
        (void)ImageCodec::rgba(upright.image, (size & 1) != 0, std::nullopt);
    } catch (const std::exception&) {
    }
    return 0;
}
