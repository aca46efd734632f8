// The embedded-raster rule: the media types an SVG may embed, and a whole decode by the image source.
#include "EmbeddedRaster.h"

#include "mirelo/imaging/PNGChunks.h"

namespace mirelo::svg {

bool isAcceptableEmbeddedRaster(std::string_view mediaType, std::span<const std::uint8_t> data) {
    if (mediaType != "data:image/png" && mediaType != "data:image/jpeg" && mediaType != "data:image/jpg" &&
        mediaType != "data:image/gif" && mediaType != "data:image/webp") {
        return false;
    }
    // Past the label, the bytes decide the decoder; only a PNG label is held to its content.
    if (mediaType == "data:image/png" && !png::isCompletePNG(data)) return false;
    return ImageSource::decodesWhole(data, rasterLimits);
}

}  // namespace mirelo::svg
