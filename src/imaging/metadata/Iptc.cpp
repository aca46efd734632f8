// IPTC-IIM records inside Photoshop image resources, and the one record that depends on the picture's shape.
#include "mirelo/imaging/Iptc.h"

#include <cstring>

namespace mirelo::iptc {
namespace {

// Finds the IPTC block among Photoshop resources, wraps records back into such a resource, and
// updates the shape code inside a record stream. Reading walks the resources by their stored sizes
// and checks each size against the bytes left before using it. For output, carriedRecords takes
// the records from the property map and passes them through withShownSize, and app13Payload wraps
// a record stream for a segment. The multi-byte numbers here are big-endian.
constexpr std::uint16_t iptcResource = 0x0404;
constexpr std::size_t maxSegmentPayload = 65533;

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void appendBE(ByteString& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<ByteString> fromImageResources(std::span<const std::uint8_t> resources) {
    std::size_t p = 0;
    // Seven bytes cover the signature, the id and the name's length byte, which are read before
    // the next bounds check.
    while (p + 4 + 2 + 1 <= resources.size()) {
        if (std::memcmp(resources.data() + p, "8BIM", 4) != 0) return std::nullopt;
        const std::uint16_t id = static_cast<std::uint16_t>(resources[p + 4] << 8 | resources[p + 5]);
        // A Pascal name, padded so that its length byte and text take an even count.
        std::size_t nameBytes = 1 + resources[p + 6];
        // An empty name takes 2 bytes, the length byte and a pad. A name of three letters takes 4
        // and needs none.
        nameBytes += nameBytes % 2;
        std::size_t at = p + 6 + nameBytes;
        if (at + 4 > resources.size()) return std::nullopt;
        const std::size_t size = be32(resources.data() + at);
        at += 4;
        // Written as a subtraction because at is already known to be within the buffer, so a huge
        // stored size cannot overflow the comparison.
        if (size > resources.size() - at) return std::nullopt;
        if (id == iptcResource)
            return ByteString(resources.begin() + static_cast<std::ptrdiff_t>(at),
                              resources.begin() + static_cast<std::ptrdiff_t>(at + size));
        // Odd-sized data is followed by a pad byte that the stored size leaves out.
        p = at + size + size % 2;
    }
    return std::nullopt;
}

ByteString app13Payload(std::span<const std::uint8_t> records) {
    ByteString out(app13Prefix.begin(), app13Prefix.end());
    out.insert(out.end(), {'8', 'B', 'I', 'M'});
    appendBE(out, iptcResource, 2);
    out.insert(out.end(), {0, 0});  // empty name, padded
    appendBE(out, records.size(), 4);
    out.insert(out.end(), records.begin(), records.end());
    if (records.size() % 2) out.push_back(0);
    // A JPEG segment length is 16 bits and counts its own two bytes, which leaves 65535 - 2 for
    // the payload. An empty result tells the caller that the records do not fit.
    if (out.size() > maxSegmentPayload) return {};
    return out;
}

// Overwrites a single byte in a copy, so no record length changes. 3000 by 2000 gives 'L', the
// reverse 'P' and equal sides 'S'. Malformed data ends the walk and the remaining bytes are
// returned as they were.
ByteString withShownSize(std::span<const std::uint8_t> records, std::int64_t width, std::int64_t height) {
    ByteString out(records.begin(), records.end());
    const std::uint8_t shape = width > height ? 'L' : width < height ? 'P' : 'S';
    std::size_t p = 0;
    while (p + 5 <= out.size() && out[p] == 0x1C) {
        const std::uint8_t record = out[p + 1], dataset = out[p + 2];
        std::size_t length = static_cast<std::size_t>(out[p + 3]) << 8 | out[p + 4];
        std::size_t at = p + 5;
        if (length & 0x8000) {
            // Extended form: the low bits count the bytes that hold the length.
            const std::size_t count = length & 0x7FFF;
            // With 0x8004 the length takes the next four bytes. A larger count is refused, which
            // keeps length within 32 bits.
            if (count == 0 || count > 4 || at + count > out.size()) break;
            length = 0;
            for (std::size_t i = 0; i < count; ++i) length = length << 8 | out[at + i];
            at += count;
        }
        if (length > out.size() - at) break;
        // An empty dataset has no byte to set, and writing anyway would hit whatever follows it.
        if (record == 2 && dataset == 131 && length >= 1) out[at] = shape;
        p = at + length;
    }
    return out;
}

// A missing key, a value that is not bytes and an empty block all give nullopt.
std::optional<ByteString> carriedRecords(const PropertyMap& properties, std::int64_t width, std::int64_t height) {
    const auto found = properties.find(property::iptcData);
    if (found == properties.end()) return std::nullopt;
    const ByteString* records = found->second.bytes();
    if (!records || records->empty()) return std::nullopt;
    return withShownSize(*records, width, height);
}

}  // namespace mirelo::iptc
