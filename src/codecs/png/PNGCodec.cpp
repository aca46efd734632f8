// The PNG output path: obtain a complete PNG, optimise it, and mark sRGB when that still pays.
#include "mirelo/codecs/PNGCodec.h"

#include "PNGChunkRules.h"
#include "mirelo/codecs/PNGWriter.h"
#include "mirelo/imaging/Normalize.h"
#include "mirelo/imaging/OutputProperties.h"
#include "mirl_png_core.h"

#include <memory>

namespace mirelo {
namespace {

// The optimiser's result has to go back through its own free function, so the unique_ptr below
// needs this deleter instead of the default delete.
struct NativeBlock {
    void operator()(std::uint8_t* pointer) const { mirl_png_free(pointer); }
};

// The PNG the optimiser starts from; a given file kept with its metadata is used where it lies.
std::span<const std::uint8_t> inputPNG(const DecodedImage& image, bool keepMetadata,
                                       std::optional<std::span<const std::uint8_t>> originalPNG, ByteString& storage) {
    // This view points into the caller's file, while the other paths return a view of storage.
    // Both must outlive the optimiser call, which is why encodePNG owns the storage.
    if (originalPNG && keepMetadata) return *originalPNG;
    if (originalPNG) {
        storage = pngrules::allowListed(*originalPNG);
    } else {
        // The pixels are turned upright first, and the properties are then taken from the upright
        // image so that they describe what is written.
        const DecodedImage upright = normalizedImage(image);
        storage = pngwrite::writePNG(upright.image, outputProperties(upright, keepMetadata));
    }
    return storage;
}

ByteString optimised(std::span<const std::uint8_t> input, Quality quality) {
    std::uint8_t* result = nullptr;
    std::size_t length = 0;
    const std::int32_t status =
        mirl_png_compress(input.data(), input.size(), static_cast<std::int32_t>(rawValue(quality)), &result, &length);
    // Ownership is taken before the status is looked at, so a block returned along with an error
    // is still freed.
    const std::unique_ptr<std::uint8_t, NativeBlock> block(result);
    if (status != MIRL_PNG_OK || !block) throw CodecError::encodingFailed("PNG optimization");
    return ByteString(block.get(), block.get() + length);
}

}  // namespace

ByteString PNGCodec::encodePNG(const DecodedImage& image, Quality quality, bool keepMetadata,
                               std::optional<std::span<const std::uint8_t>> originalPNG) {
    // The writer produces a still image from one frame, so several frames can pass only as an
    // existing file.
    if (image.frameCount != 1 && !originalPNG) throw CodecError::unsupportedFrames();
    ByteString storage;
    const std::span<const std::uint8_t> input = inputPNG(image, keepMetadata, originalPNG, storage);
    ByteString output = optimised(input, quality);
    // The size compared is that of the PNG handed to the optimiser, after any trimming, not that
    // of the caller's original file.
    if (pngrules::wantsSRGBMark(image.image.colorSpace().isNamedSRGB(), input.size(), output))
        pngrules::insertSRGBMark(output);
    return output;
}

}  // namespace mirelo
