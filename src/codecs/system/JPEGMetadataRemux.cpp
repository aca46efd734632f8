// Marker-level JPEG editing: the header segments are walked up to the first scan, EXIF APP1 segments are
// dropped and one new one is spliced in; the compressed data are never touched.
#include "mirelo/codecs/JPEGMetadataRemux.h"

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Exif.h"

#include <algorithm>
#include <cstring>

namespace mirelo {
namespace {

// Replaces the EXIF of a JPEG without decoding it. The header is read segment by segment into a
// new buffer, leaving out old EXIF and adding the new payload at most once, and from the first
// scan on the bytes are copied unchanged. The loop ends only by reaching that scan or by throwing,
// so a damaged header yields an error and no partial file.
constexpr std::size_t maxSegmentPayload = 65533;

CodecError remuxFailed() { return CodecError::encodingFailed("JPEG metadata re-mux"); }

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// These markers stand without a length field, so reading one after them would misparse the stream.
bool standalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

}  // namespace

ByteString JPEGMetadataRemux::withEXIF(std::span<const std::uint8_t> jpeg, std::span<const std::uint8_t> exifPayload) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) throw remuxFailed();
    // The limit is the 16-bit maximum of 65535 less the two length bytes, so the length written
    // below cannot overflow.
    if (exifPayload.size() > maxSegmentPayload || (!exifPayload.empty() && !startsWith(exifPayload, exif::app1Prefix)))
        throw remuxFailed();

    ByteString out;
    out.reserve(jpeg.size() + exifPayload.size() + 4);
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    // An empty payload counts as already inserted, so the call only strips the old EXIF.
    bool inserted = exifPayload.empty();
    const auto insertEXIF = [&] {
        // The length counts its own two bytes, high byte first: a payload of 300 gives 302, stored
        // as 01 2E.
        const std::size_t length = exifPayload.size() + 2;
        const std::uint8_t header[4] = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                                        static_cast<std::uint8_t>(length & 0xFF)};
        out.insert(out.end(), header, header + 4);
        out.insert(out.end(), exifPayload.begin(), exifPayload.end());
        inserted = true;
    };

    std::size_t p = 2;
    bool first = true;
    while (true) {
        if (p + 2 > jpeg.size() || jpeg[p] != 0xFF) throw remuxFailed();
        // Fill bytes before a marker carry nothing.
        while (p + 1 < jpeg.size() && jpeg[p + 1] == 0xFF) ++p;
        if (p + 2 > jpeg.size()) throw remuxFailed();
        const std::uint8_t marker = jpeg[p + 1];
        // An end of image, or a second start, before any scan is refused.
        if (marker == 0xD9 || marker == 0xD8) throw remuxFailed();
        if (standalone(marker)) {
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.begin() + static_cast<std::ptrdiff_t>(p + 2));
            p += 2;
            continue;
        }
        if (p + 4 > jpeg.size()) throw remuxFailed();
        const std::size_t length = static_cast<std::size_t>(jpeg[p + 2]) << 8 | jpeg[p + 3];
        // The length excludes the marker: 00 10 means 16, a segment of 18 bytes with 14 of
        // payload. Below 2 it could not cover its own field.
        if (length < 2 || p + 2 + length > jpeg.size()) throw remuxFailed();
        const auto segment = jpeg.subspan(p, 2 + length);
        const auto payload = segment.subspan(4);

        const bool jfif = marker == 0xE0 && startsWith(payload, std::string_view("JFIF\0", 5));
        // A leading JFIF segment keeps its place right after the start marker, and EXIF goes in
        // before the next segment. Testing this ahead of the scan case ensures insertion even when
        // no other segment comes first.
        if (!inserted && !(first && jfif)) insertEXIF();
        first = false;
        if (marker == 0xDA) {
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(p), jpeg.end());
            return out;
        }
        // APP1 also carries other data such as XMP, so only segments with the EXIF prefix are
        // dropped.
        const bool oldEXIF = marker == 0xE1 && startsWith(payload, exif::app1Prefix);
        if (!oldEXIF) out.insert(out.end(), segment.begin(), segment.end());
        p += 2 + length;
    }
}

ByteString JPEGMetadataRemux::withProperties(std::span<const std::uint8_t> jpeg, const PropertyMap& properties) {
    return withEXIF(jpeg, exif::app1Payload(properties));
}

}  // namespace mirelo
