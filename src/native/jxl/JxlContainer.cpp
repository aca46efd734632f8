// The top-level box walk of a JPEG XL container.
#include "JxlContainer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace mirelo::native::jxl {
namespace {

using BoxType = std::array<char, 4>;

// Walks the top-level boxes of a JPEG XL container, copying whole each box whose type is absent
// from this list and noting whether JPEG reconstruction data is present. A bad length ends the
// walk without a result, so a returned scan means that the boxes cover the data exactly.
constexpr std::array<BoxType, 7> retainedTypes{{
    {'J', 'X', 'L', ' '},
    {'f', 't', 'y', 'p'},
    {'j', 'x', 'l', 'c'},
    {'j', 'x', 'l', 'p'},
    {'j', 'x', 'l', 'i'},
    {'j', 'b', 'r', 'd'},
    {'j', 'x', 'l', 'l'},
}};

bool typeIs(std::span<const std::uint8_t, 4> type, const char (&name)[5]) {
    return std::memcmp(type.data(), name, 4) == 0;
}

std::uint64_t readBigEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

bool isMetadataBox(std::span<const std::uint8_t, 4> type) {
    return std::none_of(retainedTypes.begin(), retainedTypes.end(),
                        [&](const BoxType& kept) { return std::memcmp(type.data(), kept.data(), 4) == 0; });
}

std::optional<ContainerScan> scanContainer(std::span<const std::uint8_t> data) {
    ContainerScan scan;
    std::uint64_t offset = 0;
    const std::uint64_t total = data.size();
    // length never exceeds remaining, so offset stays within total and this subtraction cannot
    // wrap.
    while (total - offset >= 8) {
        const std::uint8_t* box = data.data() + offset;
        const std::uint64_t remaining = total - offset;
        std::uint64_t length = readBigEndian(box, 4);
        std::uint64_t header = 8;
        // A length of 1 announces a 64-bit length after the type; 0 means that the box runs to the
        // end of the data.
        if (length == 1) {
            if (remaining < 16) return std::nullopt;
            length = readBigEndian(box + 8, 8);
            header = 16;
        } else if (length == 0) {
            length = remaining;
        }
        // Rejecting lengths below the header size, such as 2 to 7, also guarantees that each round
        // moves offset forward.
        if (length < header || length > remaining) return std::nullopt;
        const std::span<const std::uint8_t, 4> type(box + 4, 4);
        if (isMetadataBox(type)) scan.metadataBoxes.insert(scan.metadataBoxes.end(), box, box + length);
        if (typeIs(type, "jbrd")) scan.hasJpegReconstruction = true;
        offset += length;
    }
    // Catches 1 to 7 trailing bytes, too few for another header.
    if (offset != total) return std::nullopt;
    return scan;
}

}  // namespace mirelo::native::jxl
