// The EXIF and XMP an AVIF output carries when metadata is kept.
#include "AVIFMetadata.h"

#include "mirelo/imaging/Exif.h"
#include "mirelo/imaging/Xmp.h"
#include "mirl_avif.h"

#include <cstring>
#include <memory>

namespace mirelo::avif {
namespace {

// Moves EXIF and XMP between AVIF files and property maps. On reading, the native call returns raw
// items; the TIFF block is located inside the EXIF item and merged, the XMP is stored, and the
// container's orientation is written last. On writing, the image's properties are serialised with
// orientation 1, for pixels that have already been turned upright.
struct NativeBuffer {
    void operator()(std::uint8_t* buffer) const { mirl_avif_free(buffer); }
};

// The TIFF block of an Exif item: as stored, behind an APP1 "Exif\0\0" header, or behind the 4-byte
// offset of the item's own header.
std::span<const std::uint8_t> tiffBlock(std::span<const std::uint8_t> exif) {
    const auto tiffHeader = [](std::span<const std::uint8_t> b) {
        return b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                                 (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
    };
    if (tiffHeader(exif)) return exif;
    if (exif.size() > exif::app1Prefix.size() && std::memcmp(exif.data(), exif::app1Prefix.data(), 6) == 0)
        return exif.subspan(exif::app1Prefix.size());
    if (exif.size() >= 8) {
        // The big-endian offset counts from the byte after this field. Requiring offset <= size -
        // 8 leaves four bytes for the TIFF header: with 20 bytes, offset 12 reads bytes 16 to 19,
        // and 13 is refused.
        const std::size_t offset = std::size_t{exif[0]} << 24 | std::size_t{exif[1]} << 16 | std::size_t{exif[2]} << 8 | exif[3];
        if (offset <= exif.size() - 8 && tiffHeader(exif.subspan(4 + offset))) return exif.subspan(4 + offset);
    }
    return {};
}

}  // namespace

void addSourceMetadata(std::span<const std::uint8_t> file, PropertyMap& properties) {
    std::uint8_t* exifData = nullptr;
    std::uint8_t* xmpData = nullptr;
    std::size_t exifSize = 0, xmpSize = 0;
    std::int32_t orientation = 1;
    const std::int32_t status = mirl_avif_read_metadata(file.data(), file.size(), &exifData, &exifSize, &xmpData,
                                                        &xmpSize, &orientation);
    // Ownership is taken before the status check, so the early return frees both buffers.
    const std::unique_ptr<std::uint8_t, NativeBuffer> exifOwner(exifData), xmpOwner(xmpData);
    if (status != MIRL_AVIF_OK) return;
    if (exifData) {
        const auto block = tiffBlock({exifData, exifSize});
        if (!block.empty()) exif::merge(properties, block);
    }
    if (xmpData) xmp::store(properties, {xmpData, xmpSize});
    // Must follow the merge, so that it overrides an orientation the EXIF brought in.
    properties[std::string(property::orientation)] = std::int64_t{orientation};
    // The lookup inserts an entry when the group is missing; the else branch then removes it, so
    // no empty group is left behind.
    if (auto* tiff = properties[std::string(property::tiffDictionary)].map())
        (*tiff)[std::string(property::tiffOrientation)] = std::int64_t{orientation};
    else
        properties.erase(std::string(property::tiffDictionary));
}

ByteString serializedEXIF(const DecodedImage& image) {
    // Works on a copy, leaving the caller's properties alone.
    PropertyMap properties = image.properties;
    properties[std::string(property::orientation)] = std::int64_t{1};
    PropertyMap tiff = subDictionary(properties, property::tiffDictionary);
    tiff[std::string(property::tiffOrientation)] = std::int64_t{1};
    properties[std::string(property::tiffDictionary)] = std::move(tiff);
    ByteString payload = exif::app1Payload(properties);
    // A payload no longer than the prefix has no TIFF block, so it counts as empty.
    if (payload.size() <= exif::app1Prefix.size()) return {};
    return payload;
}

ByteString serializedXMP(const DecodedImage& image) {
    const std::string packet = xmp::outputPacket(image.properties, {1, image.image.width(), image.image.height()});
    return ByteString(packet.begin(), packet.end());
}

}  // namespace mirelo::avif
