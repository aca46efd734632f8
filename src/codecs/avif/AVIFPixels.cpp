// Pixel conversions between the codec's premultiplied bitmaps and the straight RGBA of libavif.
#include "AVIFPixels.h"

#include "mirelo/imaging/Drawing.h"
#include "mirelo/imaging/Unpremultiply.h"

#include <algorithm>
#include <cstring>

namespace mirelo::avif {

// Converts pixels in both directions between premultiplied and straight RGBA, and tells when
// conversion can be skipped. Decoding premultiplies and then scans for translucency; encoding
// first asks whether the bitmap's rows can be used as they are, and only otherwise draws, packs
// and unpremultiplies a copy.
ByteString premultipliedCopy(std::span<const std::uint8_t> straight, std::uint32_t width, std::uint32_t height,
                             std::uint32_t rowBytes) {
    ByteString out(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = straight.data() + std::size_t{y} * rowBytes;
        std::uint8_t* dst = out.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, in += 4, dst += 4) {
            const std::uint32_t a = in[3];
            // Adding 127 rounds to the nearest value: 201 at alpha 128 gives (25728 + 127) / 255 =
            // 101. Alpha 0 gives 0.
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((in[c] * a + 127) / 255);
            dst[3] = in[3];
        }
    }
    return out;
}

bool hasTranslucency(std::span<const std::uint8_t> rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return true;
    return false;
}

bool rowsAreStraightRGBA(const Bitmap& image, const ColorSpace& space) {
    const bool fourBytes = image.layout() == PixelLayout::rgbx8 || image.layout() == PixelLayout::rgba8Premultiplied;
    // At alpha 255 premultiplied and straight values are equal, so opacity is all that is left to
    // check after this. The fourth byte of RGBX is tested too, because it would be read as alpha.
    if (!fourBytes || image.colorSpace().model() != ColorSpace::Model::rgb || !(image.colorSpace() == space))
        return false;
    const auto width = static_cast<std::size_t>(image.width());
    for (std::int64_t y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.row(y);
        for (std::size_t x = 0; x < width; ++x)
            if (row[x * 4 + 3] != 255) return false;
    }
    return true;
}

ByteString straightRGBA(const Bitmap& image, const ColorSpace& space) {
    const Bitmap drawn = converted(image, PixelLayout::rgba8Premultiplied, space);
    const std::size_t rowBytes = static_cast<std::size_t>(drawn.width()) * 4;
    ByteString out(rowBytes * static_cast<std::size_t>(drawn.height()));
    // Copying row by row drops any padding in the drawn bitmap, which the next step relies on.
    for (std::int64_t y = 0; y < drawn.height(); ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * rowBytes, drawn.row(y), rowBytes);
    unpremultiply(out);
    return out;
}

// Treats the whole buffer as one long row, which works only without padding between rows.
void unpremultiply(std::span<std::uint8_t> rgba) { unpremultiplyRow8(rgba.data(), rgba.size() / 4); }

}  // namespace mirelo::avif
