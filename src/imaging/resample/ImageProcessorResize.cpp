// ImageProcessor.resize: orientation, geometry, colour space choice, resampling and the size properties.
#include "mirelo/imaging/ImageProcessor.h"

#include "mirelo/core/ResizeGeometry.h"
#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Normalize.h"
#include "mirelo/imaging/OutputProperties.h"
#include "mirelo/imaging/Resampler.h"

namespace mirelo::ImageProcessor {

// Resizes a decoded image and brings its size properties into line. resize first makes the image
// upright, since the geometry is worked out from upright dimensions, then resamples in the working
// colour space and updates the properties. premultipliedRGBA8 is a separate conversion that reuses
// the pixel buffer when the colour space already matches, reading size, stride and space before it
// releases the pixels.
Bitmap premultipliedRGBA8(Bitmap image, const ColorSpace& space) {
    const PixelLayout from = image.layout();
    const bool sameSpace = image.colorSpace().model() == ColorSpace::Model::rgb && image.colorSpace() == space;
    if (!sameSpace || (from != PixelLayout::rgba8Premultiplied && from != PixelLayout::rgbx8))
        return converted(image, PixelLayout::rgba8Premultiplied, space);
    // Only the padding byte differs: it becomes opaque alpha, as the layout change would write it.
    const std::int64_t w = image.width(), h = image.height();
    const std::size_t stride = image.bytesPerRow();
    ColorSpace own = image.colorSpace();
    ByteString pixels = image.releasePixels();
    if (from == PixelLayout::rgbx8)
        for (std::int64_t y = 0; y < h; ++y) {
            std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * stride;
            for (std::int64_t x = 0; x < w; ++x) row[4 * x + 3] = 255;
        }
    return Bitmap(w, h, PixelLayout::rgba8Premultiplied, std::move(own), stride, std::move(pixels));
}

ResizeResult resize(DecodedImage image, const ResizeSpec& sizing, ResizeFit fit, bool allowUpscale) {
    DecodedImage upright = normalizedImage(std::move(image));
    const std::int64_t w = upright.image.width(), h = upright.image.height();
    const ResizeGeometry g = geometry(sizing, w, h, fit, allowUpscale);
    const DrawRect full{0, 0, static_cast<double>(w), static_cast<double>(h)};
    // Returns without resampling only if the draw rectangle matches too, because an equal canvas
    // size can still go with a shifted or scaled image.
    if (g.width == w && g.height == h && g.drawRect == full) return {std::move(upright), g.kept};

    // A reference into upright.image, which therefore has to stay in place until the comparison
    // with space further down.
    const ColorSpace& own = upright.image.colorSpace();
    const ColorSpace space = workingSpace(own);
    // More than 8 bits per component selects the 16-bit path, so the extra precision is not lost
    // before filtering.
    const bool deep = upright.image.bitsPerComponent() > 8;
    const PixelLayout layout = deep ? PixelLayout::rgba16Premultiplied : PixelLayout::rgba8Premultiplied;
    const Rect& rect = g.drawRect;

    Bitmap canvas = [&] {
        const Bitmap& source = upright.image;
        // resample accepts rgbx8 itself and treats it as opaque, so such a source needs no
        // converted copy. Otherwise both colour space and layout must match.
        const bool readsDirectly = source.colorSpace() == space &&
                                   (source.layout() == layout || (!deep && source.layout() == PixelLayout::rgbx8));
        if (readsDirectly) return resample(source, g.width, g.height, rect);
        return resample(converted(source, layout, space), g.width, g.height, rect);
    }();

    // Only the properties are moved out; the canvas is finished, and the image and format in
    // upright remain usable below.
    PropertyMap properties = std::move(upright.properties);
    // Gamma and chromaticities describe the source's encoding, not pixels drawn into another space.
    if (!(space == own)) properties.erase(std::string(property::pngColorChunks));
    // These are set after the move, so the sizes carried over from the source are replaced by
    // those of the canvas.
    properties[std::string(property::pixelWidth)] = g.width;
    properties[std::string(property::pixelHeight)] = g.height;
    setExifPixelSize(properties, g.width, g.height);
    return {DecodedImage{std::move(canvas), std::move(properties), upright.format, 1, std::nullopt}, g.kept};
}

}  // namespace mirelo::ImageProcessor
