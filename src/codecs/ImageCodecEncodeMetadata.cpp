// The metadata helpers shared by the encoders: the system writers' property map and the EXIF APP1 lift.
#include "mirelo/codecs/ImageCodec.h"

#include "mirelo/imaging/OutputProperties.h"

#include <cstring>

namespace mirelo {

// Forwards the property map request to the shared builder, and finds a JPEG's EXIF by walking its
// marker segments until the first APP1 with that header, giving up at the scan or at a malformed
// segment.
PropertyMap ImageCodec::outputProperties(const DecodedImage& image, bool keepMetadata) {
    return mirelo::outputProperties(image, keepMetadata);
}

std::optional<ByteString> ImageCodec::exifAPP1(std::span<const std::uint8_t> jpeg) {
    static constexpr std::uint8_t header[6] = {'E', 'x', 'i', 'f', 0, 0};
    std::size_t p = 2;
    // Testing the size first keeps the unsigned size - 4 from wrapping on short input.
    while (jpeg.size() >= 4 && p <= jpeg.size() - 4) {
        const std::uint8_t marker = jpeg[p + 1];
        if (jpeg[p] != 0xFF || marker == 0xD9 || marker == 0xDA) return std::nullopt;
        const std::size_t length = static_cast<std::size_t>(jpeg[p + 2]) << 8 | jpeg[p + 3];
        // The length counts its own two bytes but not the marker, so the segment ends at p + 2 +
        // length.
        if (length < 2 || length > jpeg.size() - p - 2) return std::nullopt;
        // A length of 8 is the least that holds the six header bytes, which stay in the result.
        if (marker == 0xE1 && length > 7 && std::memcmp(jpeg.data() + p + 4, header, sizeof header) == 0)
            return ByteString(jpeg.begin() + static_cast<std::ptrdiff_t>(p + 4),
                              jpeg.begin() + static_cast<std::ptrdiff_t>(p + 2 + length));
        p += 2 + length;
    }
    return std::nullopt;
}

}  // namespace mirelo
