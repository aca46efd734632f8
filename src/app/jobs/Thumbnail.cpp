// Small previews for the job list: a box-filtered, upright, straight-alpha copy of an image.
#include "mirelo/app/JobBuilder.h"

#include <algorithm>
#include <cmath>

#include "mirelo/codecs/ImageCodec.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/Unpremultiply.h"

namespace mirelo::app {

// Gives no value instead of throwing, so callers can treat a preview as optional. The steps depend
// on their order: shrink premultiplied pixels, turn them upright, and only then divide out alpha.
std::optional<Thumbnail> makeThumbnail(const Bitmap& image, std::int64_t orientation, std::int64_t maxSide) {
    try {
        const std::int64_t width = image.width();
        const std::int64_t height = image.height();
        if (width < 1 || height < 1 || maxSide < 1) return std::nullopt;
        const ByteString premultiplied = ImageCodec::rgba(image, false, std::nullopt);
        // The loops below index by width and height alone, so a shorter buffer would be read past
        // its end.
        if (premultiplied.size() < static_cast<std::size_t>(width * height * 4)) return std::nullopt;
        // Capped at 1, so small images are never enlarged. With a maxSide of 100, 4000x3000 gives
        // a scale of 0.025 and a result of 100x75; for 5000x3 the height would round to 0 and is
        // held at 1.
        const double scale = std::min(1.0, static_cast<double>(maxSide) / static_cast<double>(std::max(width, height)));
        const std::int64_t outWidth = std::max<std::int64_t>(1, std::llround(static_cast<double>(width) * scale));
        const std::int64_t outHeight = std::max<std::int64_t>(1, std::llround(static_cast<double>(height) * scale));

        // Box filter over premultiplied pixels, so transparent edges do not darken.
        ByteString small(static_cast<std::size_t>(outWidth * outHeight * 4));
        for (std::int64_t y = 0; y < outHeight; ++y) {
            // Neighbouring rows share their boundary, so no source row is skipped or counted
            // twice: 10 rows into 4 gives the ranges 0-2, 2-5, 5-7 and 7-10, ends excluded.
            const std::int64_t y0 = y * height / outHeight;
            const std::int64_t y1 = std::max(y0 + 1, (y + 1) * height / outHeight);
            for (std::int64_t x = 0; x < outWidth; ++x) {
                const std::int64_t x0 = x * width / outWidth;
                const std::int64_t x1 = std::max(x0 + 1, (x + 1) * width / outWidth);
                std::uint64_t sum[4] = {0, 0, 0, 0};
                for (std::int64_t sy = y0; sy < y1; ++sy)
                    for (std::int64_t sx = x0; sx < x1; ++sx)
                        for (int c = 0; c < 4; ++c) sum[c] += premultiplied[static_cast<std::size_t>((sy * width + sx) * 4 + c)];
                // Adding half the count before dividing rounds to nearest: a sum of 7 over 4
                // pixels gives 2, not 1.
                const std::uint64_t count = static_cast<std::uint64_t>((y1 - y0) * (x1 - x0));
                for (int c = 0; c < 4; ++c)
                    small[static_cast<std::size_t>((y * outWidth + x) * 4 + c)] =
                        static_cast<std::uint8_t>((sum[c] + count / 2) / count);
            }
        }

        // Turning the small copy moves far fewer pixels than turning the original. The size is
        // taken from the result, because a quarter turn exchanges width and height.
        auto oriented = ImageCodec::orient(small, outWidth, outHeight, orientation);
        Thumbnail thumbnail{oriented.width, oriented.height, std::move(oriented.pixels)};
        unpremultiplyRow8(thumbnail.rgba.data(), thumbnail.rgba.size() / 4);
        return thumbnail;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace mirelo::app
