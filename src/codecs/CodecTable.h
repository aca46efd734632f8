// The back ends of every image format in one table: how each is recognised, decoded and encoded.
#pragma once

#include "mirelo/codecs/EncodeRequest.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <span>

namespace mirelo::codecs {

struct CodecBackend {
    ImageFormat format;
    // True when the bytes are this format; absent where ImageSource recognises the format.
    bool (*sniff)(std::span<const std::uint8_t> data) = nullptr;
    // The first frame; absent where ImageSource decodes the format.
    DecodedImage (*decode)(std::span<const std::uint8_t> data) = nullptr;
    // One frame into the format, as it is.
    ByteString (*encode)(const DecodedImage& image, const EncodeRequest& request) = nullptr;
    // The same, free to reuse or drop the image's pixels; absent where encode only reads them.
    ByteString (*encodeConsuming)(DecodedImage&& image, const EncodeRequest& request) = nullptr;

    // ---- The document path: a whole source (`source`, its decoded first frame `image`) into the format ----

    // The format's own writer of a whole source (JPEG XL, SVG); absent where the frames are re-encoded.
    ByteString (*encodeSource)(const DecodedImage& image, std::span<const std::uint8_t> source,
                               const EncodeRequest& request) = nullptr;
    // True when the format holds many frames, so a many-frame source is re-encoded into it frame by frame.
    bool holdsFrames = false;
    // A source already in the format and not resized, optimised whole instead of frame by frame.
    ByteString (*optimizeUnresized)(const DecodedImage& image, std::span<const std::uint8_t> source,
                                    const EncodeRequest& request) = nullptr;
};

// Every format once, the formats with their own sniffers first in the order they are tried.
std::span<const CodecBackend> backends();
const CodecBackend& backend(ImageFormat format);

}  // namespace mirelo::codecs
