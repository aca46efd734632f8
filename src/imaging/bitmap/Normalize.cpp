// Orientation applied to the pixels, with the size properties brought along.
#include "mirelo/imaging/Normalize.h"

#include "mirelo/imaging/Orientation.h"
#include "mirelo/imaging/OutputProperties.h"

#include <optional>

namespace mirelo {

// Turns a frame with a transforming orientation upright: its pixels are moved into a new buffer,
// wrapped as a Bitmap in the same layout and colour space, and its properties are rewritten for
// the new size. A frame with any other orientation is returned early with its properties and
// source bytes intact. A turned frame comes back without its source bytes and with a frame count
// of 1.
DecodedImage normalizedImage(DecodedImage image) {
    const std::int64_t o = image.orientation();
    if (!isTransformingOrientation(o)) return image;
    const Bitmap& source = image.image;
    if (source.bitsPerPixel() % 8 != 0) throw CodecError::encodingFailed("orientation pixel layout");
    const auto [w, h] = orientedSize(source.width(), source.height(), o);
    ByteString moved = orientPixels(source.data(), source.width(), source.height(), source.bytesPerPixel(),
                                    source.bytesPerRow(), o);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * source.bytesPerPixel();
    // Bitmap has no default constructor, so the optional lets it be built inside the try and used
    // after it.
    std::optional<Bitmap> made;
    try {
        made.emplace(w, h, source.layout(), source.colorSpace(), rowBytes, std::move(moved));
    } catch (const CodecError&) {
        throw CodecError::encodingFailed("orientation image");
    }
    Bitmap& upright = *made;

    PropertyMap properties = std::move(image.properties);
    markUpright(properties);
    setExifPixelSize(properties, w, h);
    properties[std::string(property::pixelWidth)] = w;
    properties[std::string(property::pixelHeight)] = h;
    return DecodedImage{std::move(upright), std::move(properties), image.format, 1, std::nullopt};
}

}  // namespace mirelo
