// Walks JPEG markers up to the first frame header.
#include "PdfJpegHeader.h"

namespace mirelo::native::pdf {
namespace {

bool isFrameMarker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isStandalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

}  // namespace

std::optional<JpegFrame> readJpegFrame(std::span<const std::uint8_t> data) {
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 1 < data.size()) {
        if (data[at] != 0xFF) return std::nullopt;
        std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (isStandalone(marker)) continue;
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;
        if (at + 2 > data.size()) return std::nullopt;
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        if (length < 2 || at + length > data.size()) return std::nullopt;
        if (isFrameMarker(marker)) {
            if (length < 8) return std::nullopt;
            return JpegFrame{(std::int64_t{data[at + 5]} << 8) | data[at + 6],
                             (std::int64_t{data[at + 3]} << 8) | data[at + 4], data[at + 7]};
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace mirelo::native::pdf
