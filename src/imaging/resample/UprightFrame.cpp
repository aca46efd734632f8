// The frame an 8-bit encoder starts from: upright and premultiplied RGBA8 in the working space.
#include "mirelo/imaging/ImageProcessor.h"

#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Normalize.h"
#include "mirelo/imaging/Orientation.h"

#include <optional>

namespace mirelo::ImageProcessor {
namespace {

// `owned` is the caller's image when it may be consumed.
UprightFrame prepare(const DecodedImage& image, DecodedImage* owned, const std::string& failure) {
    // Declared ahead of `upright` and `owned` because both may refer to it until the properties
    // are taken at the end.
    std::optional<DecodedImage> turned;
    if (isTransformingOrientation(image.orientation())) {
        turned = owned ? normalizedImage(std::move(*owned)) : normalizedImage(image);
        // A turned image is local to this call, so it can be consumed below even when the caller
        // passed a const one.
        owned = &*turned;
    }
    const DecodedImage& upright = turned ? *turned : image;
    // Read before the pixels are moved out, since `upright` may be the very image that is
    // consumed.
    const ColorSpace space = workingSpace(upright.image.colorSpace());
    Bitmap pixels = [&] {
        try {
            if (owned) return premultipliedRGBA8(std::move(owned->image), space);
            return converted(upright.image, PixelLayout::rgba8Premultiplied, space);
        } catch (const CodecError&) {
            throw CodecError::encodingFailed(failure);
        }
    }();
    // Only the `image` member has been moved from by now, so the properties are still intact.
    PropertyMap properties = owned ? std::move(owned->properties) : upright.properties;
    return {std::move(pixels), space, std::move(properties)};
}

}  // namespace

// An RGB space is kept, so its gamut is not narrowed; other models cannot describe RGBA samples
// and become sRGB.
ColorSpace workingSpace(const ColorSpace& own) {
    return own.model() == ColorSpace::Model::rgb ? own : ColorSpace::sRGB();
}

UprightFrame uprightRGBA8(const DecodedImage& image, const std::string& failure) {
    return prepare(image, nullptr, failure);
}

// The named parameter is an lvalue, so it serves as both the const reference and the consumable
// pointer.
UprightFrame uprightRGBA8(DecodedImage&& image, const std::string& failure) { return prepare(image, &image, failure); }

}  // namespace mirelo::ImageProcessor
