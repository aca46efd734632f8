// DocumentCodec.optimizeGIF over the native GIF rewriter.
#include "mirelo/codecs/DocumentFrames.h"

#include "mirelo/core/Bytes.h"
#include "mirl_png_core.h"

#include <memory>

namespace mirelo::documents {
namespace {

struct NativeBlock {
    void operator()(std::uint8_t* pointer) const { mirl_png_free(pointer); }
};

}  // namespace

ByteString optimizeGIF(std::span<const std::uint8_t> gif, Quality quality, bool keepMetadata) {
    std::uint8_t* result = nullptr;
    std::size_t length = 0;
    const std::int32_t status = mirl_gif_compress(gif.data(), gif.size(), keepMetadata,
                                                  static_cast<std::int32_t>(rawValue(quality)), &result, &length);
    const std::unique_ptr<std::uint8_t, NativeBlock> block(result);
    if (status != MIRL_PNG_OK || !block) throw CodecError::invalidInput();
    // Never larger than the input, whatever the level or the metadata setting.
    if (sourceBeatsOutput(length, gif.size(), keepMetadata)) return ByteString(gif.begin(), gif.end());
    return ByteString(block.get(), block.get() + length);
}

}  // namespace mirelo::documents
