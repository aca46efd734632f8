// The EXIF and XMP an AVIF output carries when metadata is kept.
#include "AVIFMetadata.h"

#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Xmp.h"

namespace mirelo::avif {

ByteString serializedEXIF(const DecodedImage& image) {
    PropertyMap properties = image.properties;
    properties[std::string(property::orientation)] = std::int64_t{1};
    PropertyMap tiff = subDictionary(properties, property::tiffDictionary);
    tiff[std::string(property::tiffOrientation)] = std::int64_t{1};
    properties[std::string(property::tiffDictionary)] = std::move(tiff);
    ByteString payload = exif::app1Payload(properties);
    if (payload.size() <= exif::app1Prefix.size()) return {};
    return payload;
}

ByteString serializedXMP(const DecodedImage& image) {
    const std::string packet = xmp::serialize(image.properties);
    return ByteString(packet.begin(), packet.end());
}

}  // namespace mirelo::avif
