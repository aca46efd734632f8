// The SVG codec: detection, safe parsing, sanitising, rasterising and the SVG-to-SVG optimiser.
#pragma once

#include "mirelo/codecs/XMLDocument.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Resize.h"
#include "mirelo/imaging/DecodedImage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirelo {

struct SVGRaster {
    DecodedImage image;
    // The source's own size was used because the rule would enlarge and enlarging is not allowed.
    bool kept = false;
};

class SVGCodec {
public:
    SVGCodec() = delete;

    // Looks at no more than the first 512 bytes; any XML-like text passes, `document` decides.
    static bool isSVG(std::span<const std::uint8_t> data);

    // Parses without network or DTD loading, internal entities expanded under libxml2's own limits; the
    // root must be an SVG `svg` element. Throws XMLError for XML that does not parse (an entity bomb
    // included), CodecError::invalidInput for another root, and CodecError::encodingFailed ("SVG external
    // image or resource is unavailable") for a declared external entity, which is never loaded.
    static XMLDocument document(std::span<const std::uint8_t> data);

    // The SVG drawn at its own size; format svg, one frame, the source bytes kept as originalData.
    // Only the sanitised document is drawn; a document the sanitiser refuses keeps its size but is
    // left transparent, and its raster outputs fail with the sanitiser's error.
    static DecodedImage decode(std::span<const std::uint8_t> data);

    // The sanitised SVG rendered at the size the rule gives, over the matte when one is given
    // (six hexadecimal digits; anything unreadable is white). The image is a png-format frame.
    static SVGRaster rasterize(std::span<const std::uint8_t> data, const ResizeSpec& resize, ResizeFit fit,
                               bool allowUpscale, const std::optional<std::string>& matteHex);

    // The document resized through its view box and compacted as SVG text. Returns the input itself
    // when nothing is resized, metadata is kept and the rewrite is not smaller.
    static ByteString optimize(std::span<const std::uint8_t> data, const ResizeSpec& resize, ResizeFit fit,
                               bool allowUpscale, bool keepMetadata);
};

}  // namespace mirelo
