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
};

// Every format once, the formats with their own sniffers first in the order they are tried.
std::span<const CodecBackend> backends();
const CodecBackend& backend(ImageFormat format);

}  // namespace mirelo::codecs
