// The property map an encoder carries into its output.
#include "mirelo/imaging/OutputProperties.h"

#include <string>

namespace mirelo {

PropertyMap outputProperties(const DecodedImage& image, bool keepMetadata) {
    const std::int64_t o = image.orientation();
    if (keepMetadata) {
        PropertyMap properties = image.properties;
        properties[std::string(property::orientation)] = o;
        return properties;
    }
    PropertyMap tiff;
    tiff[std::string(property::tiffOrientation)] = o;
    PropertyMap properties;
    properties[std::string(property::orientation)] = o;
    properties[std::string(property::tiffDictionary)] = std::move(tiff);
    return properties;
}

}  // namespace mirelo
