// The encoders that ImageCodec.encode and the pipeline reach through one place: the PNG output path and
// the multi-frame document encoder, wired here as their codecs join the build.
#pragma once

#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Resize.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <optional>
#include <span>

namespace mirelo::EncodeRoutes {

// The PNG output path; originalPNG, when given, is optimised instead of writing a PNG from the frame.
// Throws CodecError::unsupportedFormat("png") while no PNG codec is built.
ByteString png(const DecodedImage& image, Quality quality, bool keepMetadata,
               std::optional<std::span<const std::uint8_t>> originalPNG);

// The multi-frame and container encoder on the whole source bytes. Throws
// CodecError::unsupportedFormat(target) while no document codec is built.
ByteString document(const DecodedImage& image, std::span<const std::uint8_t> data, ImageFormat format,
                    const ResizeSpec& resize, ResizeFit fit, bool allowUpscale, Quality quality, bool keepMetadata,
                    const CancellationFlag& cancellation);

}  // namespace mirelo::EncodeRoutes
