// ImageProcessor.resize: orientation, geometry, colour space choice, resampling and the size properties.
#include "mirelo/imaging/ImageProcessor.h"

#include "mirelo/core/ResizeGeometry.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Normalize.h"
#include "mirelo/imaging/Resampler.h"

namespace mirelo::ImageProcessor {

ResizeResult resize(DecodedImage image, const ResizeSpec& spec, ResizeFit fit, bool allowUpscale) {
    DecodedImage upright = normalizedImage(std::move(image));
    const std::int64_t w = upright.image.width(), h = upright.image.height();
    const ResizeGeometry g = geometry(spec, w, h, fit, allowUpscale);
    const DrawRect full{0, 0, static_cast<double>(w), static_cast<double>(h)};
    if (g.width == w && g.height == h && g.drawRect == full) return {std::move(upright), g.kept};

    const ColorSpace& own = upright.image.colorSpace();
    const ColorSpace space = own.model() == ColorSpace::Model::rgb ? own : ColorSpace::sRGB();
    const bool deep = upright.image.bitsPerComponent() > 8;
    const PixelLayout layout = deep ? PixelLayout::rgba16Premultiplied : PixelLayout::rgba8Premultiplied;
    const Rect rect{g.drawRect.x, g.drawRect.y, g.drawRect.width, g.drawRect.height};

    Bitmap canvas = [&] {
        const Bitmap& source = upright.image;
        const bool readsDirectly = source.colorSpace() == space &&
                                   (source.layout() == layout || (!deep && source.layout() == PixelLayout::rgbx8));
        if (readsDirectly) return resample(source, g.width, g.height, rect);
        return resample(converted(source, layout, space), g.width, g.height, rect);
    }();

    PropertyMap properties = std::move(upright.properties);
    properties[std::string(property::pixelWidth)] = g.width;
    properties[std::string(property::pixelHeight)] = g.height;
    PropertyMap exif = subDictionary(properties, property::exifDictionary);
    exif[std::string(property::exifPixelXDimension)] = g.width;
    exif[std::string(property::exifPixelYDimension)] = g.height;
    properties[std::string(property::exifDictionary)] = std::move(exif);
    return {DecodedImage{std::move(canvas), std::move(properties), upright.format, 1, std::nullopt}, g.kept};
}

}  // namespace mirelo::ImageProcessor
