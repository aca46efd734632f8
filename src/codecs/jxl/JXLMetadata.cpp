// The EXIF and XMP a JPEG XL written from pixels carries when metadata is kept.
#include "JXLMetadata.h"

#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Xmp.h"

namespace mirelo::jxl {

std::optional<ByteString> serializedEXIF(const PropertyMap& properties) {
    // Tested before the orientation is added, as the map is never empty after that and a block
    // would be written from nothing.
    if (properties.empty()) return std::nullopt;
    PropertyMap upright = properties;
    upright[std::string(property::orientation)] = std::int64_t{1};
    PropertyMap tiff = subDictionary(upright, property::tiffDictionary);
    // The orientation is held twice, at the top level and in the TIFF group. Both are set to 1 so
    // that they agree; the caller's map stays unchanged.
    tiff[std::string(property::tiffOrientation)] = std::int64_t{1};
    upright[std::string(property::tiffDictionary)] = std::move(tiff);
    ByteString block = exif::write(upright);
    if (block.empty()) return std::nullopt;
    return block;
}

std::optional<ByteString> serializedXMP(const PropertyMap& properties, std::int64_t width, std::int64_t height) {
    const std::string packet = xmp::outputPacket(properties, {1, width, height});
    // An empty packet means there is nothing to carry, and nullopt tells the encoder so.
    if (packet.empty()) return std::nullopt;
    return ByteString(packet.begin(), packet.end());
}

}  // namespace mirelo::jxl
