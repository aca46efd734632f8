// Reads a TIFF-structured EXIF block into property groups; every offset and count is checked.
#include "metadata/ExifTags.h"
#include "mirelo/imaging/Exif.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace mirelo::exif {
namespace {

// Turns a TIFF-structured block into property groups, or hands out one tag's raw bytes. A Walker
// reads the first directory, queues the EXIF and GPS directories it points to, then walks those;
// each entry becomes a Field, which valueOf converts as its tag table entry directs. Merging runs
// that same reading and lays the result over an existing dictionary, while the raw tag lookup
// scans a single directory by itself. TiffView's accessors do no range checks, so callers must
// establish a range with has() before reading it.
class TiffView {
public:
    explicit TiffView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        little_ = bytes.size() >= 2 && bytes[0] == 'I';
    }
    // The length is compared with what remains after the offset, because offset + length could
    // wrap around and pass.
    bool has(std::size_t offset, std::size_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::uint16_t u16(std::size_t at) const {
        return little_ ? static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8)
                       : static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const {
        return little_ ? static_cast<std::uint32_t>(bytes_[at]) | static_cast<std::uint32_t>(bytes_[at + 1]) << 8 |
                             static_cast<std::uint32_t>(bytes_[at + 2]) << 16 | static_cast<std::uint32_t>(bytes_[at + 3]) << 24
                       : static_cast<std::uint32_t>(bytes_[at]) << 24 | static_cast<std::uint32_t>(bytes_[at + 1]) << 16 |
                             static_cast<std::uint32_t>(bytes_[at + 2]) << 8 | static_cast<std::uint32_t>(bytes_[at + 3]);
    }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
    bool little_;
};

// Bytes per value of a TIFF field type; 0 marks an unknown type, which makes callers reject the
// entry.
std::size_t typeSize(std::uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: return 4;
        case 5: case 10: case 12: return 8;
        default: return 0;
    }
}

struct Field {
    std::uint16_t type;
    std::uint32_t count;
    // Absolute position in the block, whether the values sit inside the directory entry or
    // elsewhere.
    std::size_t offset;  // where the values start
};

// Reads value i in the block's byte order. The signed types reuse the unsigned readers and
// reinterpret the bits, so a type 8 value of 0xFFFE gives -2. A rational with a zero denominator
// gives 0.
double numberAt(const TiffView& v, const Field& f, std::size_t i) {
    const std::size_t at = f.offset + i * typeSize(f.type);
    switch (f.type) {
        case 1: case 7: return v.bytes()[at];
        case 6: return static_cast<std::int8_t>(v.bytes()[at]);
        case 3: return v.u16(at);
        case 8: return static_cast<std::int16_t>(v.u16(at));
        case 4: return v.u32(at);
        case 9: return static_cast<std::int32_t>(v.u32(at));
        case 5: {
            const std::uint32_t d = v.u32(at + 4);
            return d == 0 ? 0.0 : static_cast<double>(v.u32(at)) / d;
        }
        case 10: {
            const auto d = static_cast<std::int32_t>(v.u32(at + 4));
            return d == 0 ? 0.0 : static_cast<double>(static_cast<std::int32_t>(v.u32(at))) / d;
        }
        case 11: { float x; std::uint32_t u = v.u32(at); std::memcpy(&x, &u, 4); return x; }
        default: return 0;
    }
}

// Ends at the first NUL or after count bytes, so text without a terminator stays inside the range
// walk() has checked.
std::string textOf(const TiffView& v, const Field& f) {
    const auto* start = reinterpret_cast<const char*>(v.bytes().data() + f.offset);
    std::size_t length = 0;
    while (length < f.count && start[length] != '\0') ++length;
    std::string text(start, length);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Converts a field whose whole range is already checked; nothing comes back when its type or count
// does not suit the tag's kind, and walk() then stores no value.
std::optional<PropertyValue> valueOf(const TiffView& v, const Field& f, const TagInfo& info) {
    switch (info.kind) {
        case TagKind::text:
            if (f.type != typeAscii) return std::nullopt;
            return PropertyValue(textOf(v, f));
        case TagKind::integer:
        case TagKind::rational: {
            if (f.type == typeAscii || f.count == 0) return std::nullopt;
            auto one = [&](std::size_t i) -> PropertyValue {
                double x = numberAt(v, f, i);
                // A fractional value keeps its fraction even for an integer tag: 5/2 stays 2.5,
                // while 4/2 becomes the integer 2.
                if (info.kind == TagKind::integer && std::trunc(x) == x) return PropertyValue(static_cast<std::int64_t>(x));
                return PropertyValue(x);
            };
            if (f.count == 1) return one(0);
            PropertyList list;
            // The cap bounds the list a large count can build; values past it are dropped.
            for (std::uint32_t i = 0; i < f.count && i < 4096; ++i) list.push_back(one(i));
            return PropertyValue(std::move(list));
        }
        case TagKind::version: {
            PropertyList list;
            for (std::uint32_t i = 0; i < f.count && i < 64; ++i) {
                std::uint8_t b = v.bytes()[f.offset + i];
                // ImageIO shows the ASCII version digits "0232" as 2, 3, 2.
                if (info.tag == 0x9000 || info.tag == 0xA000) {
                    if (b >= '0' && b <= '9') b = static_cast<std::uint8_t>(b - '0');
                    // Only leading zeros go, since the list is still empty then: "0100" gives 1,
                    // 0, 0.
                    if (list.empty() && b == 0) continue;
                }
                list.push_back(PropertyValue(std::int64_t{b}));
            }
            return PropertyValue(std::move(list));
        }
        case TagKind::undefinedInt:
            if (f.count < 1) return std::nullopt;
            return PropertyValue(std::int64_t{v.bytes()[f.offset]});
        case TagKind::comment: {
            // The first 8 bytes name the character code and are not text; a shorter field would
            // also make the subtraction below wrap.
            if (f.count < 8) return std::nullopt;
            const auto* start = reinterpret_cast<const char*>(v.bytes().data() + f.offset + 8);
            std::string text(start, f.count - 8);
            while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
            return PropertyValue(std::move(text));
        }
        case TagKind::degrees:
        case TagKind::time: {
            if (f.count < 3 || (f.type != typeRational && f.type != typeSRational)) return std::nullopt;
            const double a = numberAt(v, f, 0), b = numberAt(v, f, 1), c = numberAt(v, f, 2);
            // Degrees, minutes and seconds become one number: 48, 51, 30 gives 48 + 0.85 +
            // 0.00833, about 48.8583.
            if (info.kind == TagKind::degrees) return PropertyValue(a + b / 60.0 + c / 3600.0);
            char buffer[64];
            // Hours 9, minutes 5 and seconds 7.5 become "09:05:07.50".
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%05.2f", static_cast<int>(a), static_cast<int>(b), c);
            return PropertyValue(std::string(buffer));
        }
    }
    return std::nullopt;
}

class Walker {
public:
    explicit Walker(std::span<const std::uint8_t> block) : view_(block) {}

    // Reads one directory into its group. A directory that does not fit is ignored whole, a bad
    // entry is skipped alone, and a repeated tag keeps its last convertible value.
    void walk(std::size_t offset, Group group, PropertyMap& groups) {
        if (!visited_.insert(offset).second || visited_.size() > 8) return;  // loops and IFD chains
        if (!view_.has(offset, 2)) return;
        const std::size_t count = view_.u16(offset);
        if (!view_.has(offset + 2, count * 12)) return;
        // The group must already hold a map: a default PropertyValue is an integer, for which
        // map() is null. run() creates the groups first.
        PropertyMap& target = *groups[std::string(groupKey(group))].map();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + i * 12;
            const std::uint16_t tag = view_.u16(entry);
            Field f{view_.u16(entry + 2), view_.u32(entry + 4), entry + 8};
            const std::size_t size = typeSize(f.type);
            // With at most 2^24 values of at most 8 bytes, the product below stays within 128 MiB
            // and cannot overflow.
            if (size == 0 || f.count > (1u << 24)) continue;
            const std::size_t total = size * f.count;
            // Up to 4 bytes are stored in the entry itself, such as two 16-bit values; a single
            // rational takes 8, so the entry holds its offset instead.
            if (total > 4) f.offset = view_.u32(entry + 8);
            if (!view_.has(f.offset, total)) continue;
            if (group == Group::tiff && (tag == exifIFDPointer || tag == gpsIFDPointer) && f.count == 1) {
                // Queued rather than walked at once; only the TIFF group adds to the queue, so it
                // no longer grows once the first directory is done.
                pending_.push_back({static_cast<std::size_t>(view_.u32(f.offset)), tag == exifIFDPointer ? Group::exif : Group::gps});
                continue;
            }
            if (const TagInfo* info = findTag(group, tag))
                if (auto value = valueOf(view_, f, *info)) target[std::string(info->key)] = std::move(*value);
        }
    }

    PropertyMap run() {
        PropertyMap groups;
        auto bytes = view_.bytes();
        const bool ok = bytes.size() >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')) &&
                        view_.u16(2) == 42;
        if (!ok) return groups;
        for (Group g : {Group::tiff, Group::exif, Group::gps}) groups[std::string(groupKey(g))] = PropertyMap{};
        walk(view_.u32(4), Group::tiff, groups);
        for (std::size_t i = 0; i < pending_.size(); ++i) walk(pending_[i].first, pending_[i].second, groups);
        // Groups that received no value are removed, so callers see only groups with content.
        for (auto it = groups.begin(); it != groups.end();) it = it->second.map()->empty() ? groups.erase(it) : std::next(it);
        return groups;
    }

private:
    TiffView view_;
    std::set<std::size_t> visited_;
    std::vector<std::pair<std::size_t, Group>> pending_;
};

}  // namespace

PropertyMap read(std::span<const std::uint8_t> block) {
    // Offsets count from the TIFF header, so the prefix must go before anything is read.
    if (block.size() >= 6 && std::memcmp(block.data(), app1Prefix.data(), 6) == 0) block = block.subspan(6);
    if (block.size() > (64u << 20)) return {};
    return Walker(block).run();
}

// The result is a view into block, in the block's own byte order, and lives only as long as those
// bytes. The block must begin at the TIFF header, as no prefix is removed here. The first entry
// with the tag decides, even when its values do not fit.
std::optional<std::span<const std::uint8_t>> tagBytes(std::span<const std::uint8_t> block, std::uint64_t ifdOffset,
                                                      std::uint16_t tag) {
    const TiffView view(block);
    const bool ok = block.size() >= 8 && (block[0] == 'I' || block[0] == 'M') && block[0] == block[1] && view.u16(2) == 42;
    if (!ok || !view.has(ifdOffset, 2)) return std::nullopt;
    const std::size_t directory = static_cast<std::size_t>(ifdOffset);
    const std::size_t count = view.u16(directory);
    if (!view.has(directory + 2, count * 12)) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        if (view.u16(entry) != tag) continue;
        // Computed in 64 bits, because the count is not capped here and 8 times a 32-bit count
        // exceeds 32 bits.
        const std::uint64_t total = std::uint64_t{typeSize(view.u16(entry + 2))} * view.u32(entry + 4);
        const std::size_t at = total > 4 ? view.u32(entry + 8) : entry + 8;
        if (total == 0 || !view.has(at, static_cast<std::size_t>(total))) return std::nullopt;
        return block.subspan(at, static_cast<std::size_t>(total));
    }
    return std::nullopt;
}

// Values from the block replace equal keys within a group and leave the group's other keys alone.
// The top-level orientation and resolution are filled in only when absent.
void merge(PropertyMap& properties, std::span<const std::uint8_t> block) {
    PropertyMap groups = read(block);
    for (auto& [key, value] : groups) {
        PropertyMap existing = subDictionary(properties, key);
        for (auto& [k, v] : *value.map()) existing.insert_or_assign(k, v);
        properties[key] = std::move(existing);
    }
    // Taken after the merge, so it combines earlier TIFF values with those of the block.
    const PropertyMap tiff = subDictionary(properties, property::tiffDictionary);
    // A rational orientation can be 0/0 or huge; only a whole number that fits is carried over.
    if (auto o = numberAt(tiff, property::tiffOrientation);
        o && std::isfinite(*o) && std::fabs(*o) < 9.0e18 && !properties.contains(property::orientation))
        properties[std::string(property::orientation)] = static_cast<std::int64_t>(*o);
    auto x = numberAt(tiff, property::tiffXResolution), y = numberAt(tiff, property::tiffYResolution);
    // A missing unit counts as 2, inches.
    auto unit = numberAt(tiff, property::tiffResolutionUnit).value_or(2);
    if (x && y && *x > 0 && *y > 0 && !properties.contains(property::dpiWidth) && (unit == 2 || unit == 3)) {
        // Unit 3 is per centimetre: 100 pixels per centimetre become 254 per inch.
        const double scale = unit == 3 ? 2.54 : 1.0;
        properties[std::string(property::dpiWidth)] = *x * scale;
        properties[std::string(property::dpiHeight)] = *y * scale;
    }
}

}  // namespace mirelo::exif
