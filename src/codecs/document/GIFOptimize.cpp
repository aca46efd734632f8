// DocumentCodec.optimizeGIF over the native GIF rewriter.
#include "GIFOptimize.h"

#include "mirelo/core/Bytes.h"
#include "mirl_png_core.h"

#include <memory>

namespace mirelo::documents {
namespace {

struct NativeBlock {
    std::size_t length = 0;
    void operator()(std::uint8_t* pointer) const { mirl_png_free(pointer, length); }
};

}  // namespace

ByteString optimizeGIF(std::span<const std::uint8_t> gif, Quality quality, bool keepMetadata) {
    std::size_t length = 0;
    std::uint8_t* result = mirl_gif_compress(gif.data(), gif.size(), keepMetadata,
                                             static_cast<std::int32_t>(rawValue(quality)), &length);
    std::unique_ptr<std::uint8_t, NativeBlock> block(result, NativeBlock{length});
    if (!block) throw CodecError::invalidInput();
    // Never larger than the input, whatever the level or the metadata setting.
    if (sourceBeatsOutput(length, gif.size(), keepMetadata)) return ByteString(gif.begin(), gif.end());
    return ByteString(block.get(), block.get() + length);
}

}  // namespace mirelo::documents
