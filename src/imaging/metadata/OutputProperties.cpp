// The property map an encoder carries into its output, and the upright and size rewrites.
#include "mirelo/imaging/OutputProperties.h"

#include <string>

namespace mirelo {

// Builds the property map for an encoded image and adjusts it when the pixels have been turned or
// resized. With metadata kept, the image's whole map is copied and its top-level orientation set;
// otherwise the map holds nothing but the orientation, at the top level and in the TIFF
// dictionary. The two rewrites then edit such a map in place.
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

void markUpright(PropertyMap& properties) {
    properties[std::string(property::orientation)] = std::int64_t{1};
    // subDictionary returns a copy, so the change counts only once it is stored back. Both
    // orientations are set because the EXIF writer prefers the one in the TIFF dictionary.
    PropertyMap tiff = subDictionary(properties, property::tiffDictionary);
    tiff[std::string(property::tiffOrientation)] = std::int64_t{1};
    properties[std::string(property::tiffDictionary)] = std::move(tiff);
}

void setExifPixelSize(PropertyMap& properties, std::int64_t width, std::int64_t height) {
    PropertyMap exif = subDictionary(properties, property::exifDictionary);
    exif[std::string(property::exifPixelXDimension)] = width;
    exif[std::string(property::exifPixelYDimension)] = height;
    properties[std::string(property::exifDictionary)] = std::move(exif);
}

}  // namespace mirelo
