// Writes the {TIFF}, {Exif} and {GPS} groups as a little-endian TIFF block (IFD0 with Exif and GPS IFDs).
#include "metadata/ExifTags.h"
#include "mirelo/imaging/Exif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace mirelo::exif {
namespace {

// Turns property dictionaries into a TIFF block by encoding values first and laying them out
// second. For each group, entriesOf picks the known properties and encode converts each into an
// Entry whose value bytes are already little-endian. appendIFD then writes a directory followed by
// the values too long to sit inside it. write puts IFD0 first with placeholder pointers, appends
// the Exif and GPS directories, and patches their offsets back in. Offsets count from the start of
// the buffer, so the header has to be there before the first directory. An Entry's count is in
// units of its type and not in bytes.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    ByteString value;
};

// Low byte first, to match the "II" header: 0x0112 becomes 12 01. Bits above the sixteenth are
// dropped.
void put16(ByteString& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(ByteString& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Overwrites four bytes in place and never grows the buffer, so at + 4 must not exceed its size.
void set32(ByteString& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The closest fraction with 32-bit terms, by continued fractions.
std::pair<std::int64_t, std::int64_t> fraction(double x, bool isSigned) {
    // The signed limit is used for both signs, so the lowest 32-bit value, -2147483648, is never
    // produced.
    const double limit = isSigned ? 2147483647.0 : 4294967295.0;
    // Infinity and NaN become 0/1. This has to come before the comparisons and casts below, which
    // need a finite number.
    if (!std::isfinite(x)) return {0, 1};
    if (!isSigned && x < 0) x = 0;
    // Values out of range saturate to limit/1. This also guarantees that the first round below
    // fits, so there is always a fraction with a nonzero denominator to return.
    if (std::fabs(x) >= limit) return {x < 0 ? -static_cast<std::int64_t>(limit) : static_cast<std::int64_t>(limit), 1};
    const bool negative = x < 0;
    double rest = std::fabs(x);
    // h1/k1 is the newest convergent and h0/k0 the one before. For 2.5 the first round gives 2/1
    // and leaves 0.5, whose inverse is 2; the second gives (2*2+1)/(2*1+0) = 5/2 and stops with
    // nothing left.
    std::int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    for (int i = 0; i < 32; ++i) {
        const double a = std::floor(rest);
        const double h2 = a * static_cast<double>(h1) + static_cast<double>(h0);
        const double k2 = a * static_cast<double>(k1) + static_cast<double>(k0);
        // Tested before the terms are stored, so the last convergent that fits is kept. For 1e-10
        // the second round would need the denominator 10000000000, so the result stays 0/1.
        if (h2 > limit || k2 > limit) break;
        h0 = h1, h1 = static_cast<std::int64_t>(h2), k0 = k1, k1 = static_cast<std::int64_t>(k2);
        const double frac = rest - a;
        // The first test also keeps the division below away from zero. The second stops once the
        // fraction is within a relative error of 1e-12.
        if (frac < 1e-12 || std::fabs(static_cast<double>(h1) / static_cast<double>(k1) - std::fabs(x)) < 1e-12 * std::fabs(x)) break;
        rest = 1.0 / frac;
    }
    if (k1 == 0) return {0, 1};
    return {negative ? -h1 : h1, k1};
}

void putRational(ByteString& out, double x, bool isSigned) {
    auto [n, d] = fraction(x, isSigned);
    // A negative numerator wraps to its two's complement bits, so -1 is stored as FFFFFFFF, which
    // an SRATIONAL reader takes as -1 again.
    put32(out, static_cast<std::uint32_t>(n));
    put32(out, static_cast<std::uint32_t>(d));
}

// A single number becomes a list of one. List items that are not numeric are dropped, so the
// result can be shorter than the list, and callers treat an empty result as nothing to write.
std::vector<double> numbers(const PropertyValue& value) {
    std::vector<double> out;
    if (auto n = value.number()) out.push_back(*n);
    else if (auto* list = value.list())
        for (const auto& item : *list)
            if (auto m = item.number()) out.push_back(*m);
    return out;
}

// Returns nullopt when the value does not have the shape its kind needs, and the caller then
// leaves the tag out.
std::optional<Entry> encode(const TagInfo& info, const PropertyValue& value) {
    Entry e{info.tag, info.type, 0, {}};
    switch (info.kind) {
        case TagKind::text: {
            const std::string* text = value.text();
            if (!text) return std::nullopt;
            e.value.assign(text->begin(), text->end());
            // The closing NUL belongs to an ASCII value and is counted: "abc" is written with a
            // count of 4.
            e.value.push_back(0);
            e.count = static_cast<std::uint32_t>(e.value.size());
            return e;
        }
        case TagKind::comment: {
            const std::string* text = value.text();
            if (!text) return std::nullopt;
            static constexpr char code[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
            e.value.assign(code, code + 8);
            // The text follows the 8-byte code without a closing NUL, so "hi" gives a count of 10.
            e.value.insert(e.value.end(), text->begin(), text->end());
            e.count = static_cast<std::uint32_t>(e.value.size());
            return e;
        }
        case TagKind::version: {
            const auto list = numbers(value);
            if (list.empty()) return std::nullopt;
            // ExifVersion and FlashPixVersion hold ASCII digits. The other version-kind tag,
            // ComponentsConfiguration, holds raw bytes, so 1, 2, 3, 0 is stored as 01 02 03 00.
            const bool asciiDigits = info.tag == 0x9000 || info.tag == 0xA000;
            if (asciiDigits) {
                // 2, 3, 2 is written "0232".
                std::string digits;
                for (double d : list) digits += static_cast<char>('0' + std::clamp(static_cast<int>(d), 0, 9));
                while (digits.size() < 4) digits.insert(digits.begin(), '0');
                e.value.assign(digits.begin(), digits.end());
            } else {
                for (double d : list) e.value.push_back(static_cast<std::uint8_t>(std::clamp(d, 0.0, 255.0)));
            }
            e.count = static_cast<std::uint32_t>(e.value.size());
            return e;
        }
        case TagKind::undefinedInt: {
            auto n = value.number();
            if (!n) return std::nullopt;
            e.value.push_back(static_cast<std::uint8_t>(std::clamp(*n, 0.0, 255.0)));
            e.count = 1;
            return e;
        }
        case TagKind::integer: {
            const auto list = numbers(value);
            if (list.empty()) return std::nullopt;
            for (double d : list) {
                // The table's type decides the width, and values are clamped to it before the
                // cast, so 70000 in a SHORT tag is stored as 65535 and does not wrap to 4464.
                if (info.type == typeByte) e.value.push_back(static_cast<std::uint8_t>(std::clamp(d, 0.0, 255.0)));
                else if (info.type == typeShort) put16(e.value, static_cast<std::uint32_t>(std::clamp(d, 0.0, 65535.0)));
                else put32(e.value, static_cast<std::uint32_t>(std::clamp(d, 0.0, 4294967295.0)));
            }
            e.count = static_cast<std::uint32_t>(list.size());
            return e;
        }
        case TagKind::rational: {
            const auto list = numbers(value);
            if (list.empty()) return std::nullopt;
            for (double d : list) putRational(e.value, d, info.type == typeSRational);
            e.count = static_cast<std::uint32_t>(list.size());
            return e;
        }
        case TagKind::degrees: {
            auto n = value.number();
            if (!n || !std::isfinite(*n)) return std::nullopt;
            // The sign is dropped because the stored rationals are unsigned; the hemisphere
            // belongs to the separate LatitudeRef and LongitudeRef properties. -33.5 is written as
            // 33/1, 30/1, 0/10000.
            double x = std::fabs(*n);
            const double degrees = std::floor(x);
            const double minutes = std::floor((x - degrees) * 60);
            const double seconds = ((x - degrees) * 60 - minutes) * 60;
            putRational(e.value, degrees, false);
            putRational(e.value, minutes, false);
            put32(e.value, static_cast<std::uint32_t>(std::llround(seconds * 10000)));
            put32(e.value, 10000);
            e.count = 3;
            return e;
        }
        case TagKind::time: {
            const std::string* text = value.text();
            int h = 0, m = 0;
            double s = 0;
            // All three fields must parse or the tag is skipped. "12:34:56.78" becomes 12/1, 34/1,
            // 5678/100.
            if (!text || std::sscanf(text->c_str(), "%d:%d:%lf", &h, &m, &s) != 3) return std::nullopt;
            putRational(e.value, std::max(h, 0), false);
            putRational(e.value, std::max(m, 0), false);
            put32(e.value, static_cast<std::uint32_t>(std::llround(std::max(s, 0.0) * 100)));
            put32(e.value, 100);
            e.count = 3;
            return e;
        }
    }
    return std::nullopt;
}

std::vector<Entry> entriesOf(const PropertyMap& properties, Group group) {
    std::vector<Entry> entries;
    PropertyMap values = subDictionary(properties, groupKey(group));
    // An orientation already in the TIFF dictionary wins; the top-level one only fills a gap.
    // values is a copy, so the caller's map does not change.
    if (group == Group::tiff && !values.contains(property::tiffOrientation))
        if (auto o = numberAt(properties, property::orientation)) values[std::string(property::tiffOrientation)] = *o;
    for (const TagInfo& info : knownTags()) {
        if (info.group != group) continue;
        auto found = values.find(info.key);
        if (found == values.end()) continue;
        if (auto e = encode(info, found->second)) entries.push_back(std::move(*e));
    }
    return entries;
}

// Appends one IFD at the end of out (word-aligned) and returns its offset; pointer entries get patched later.
std::size_t appendIFD(ByteString& out, std::vector<Entry>& entries) {
    // TIFF wants entries in ascending tag order. Sorting must come before the loop below, which
    // keeps pointers to the entries.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (out.size() % 2) out.push_back(0);
    const std::size_t start = out.size();
    put16(out, static_cast<std::uint32_t>(entries.size()));
    // Out-of-line values start after the 2-byte count, 12 bytes per entry and the 4-byte next-IFD
    // field. Two entries at offset 8 put the first value at 8 + 2 + 24 + 4 = 38.
    std::size_t data = start + 2 + entries.size() * 12 + 4;
    std::vector<std::pair<std::size_t, const Entry*>> outOfLine;
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        // Values of up to four bytes sit in the entry itself, zero-filled on the right: a SHORT of
        // 1 is stored as 01 00 00 00.
        if (e.value.size() <= 4) {
            ByteString inline4 = e.value;
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            put32(out, static_cast<std::uint32_t>(data));
            outOfLine.push_back({data, &e});
            // Counts the same padding byte that the loop after the directory writes. If the two
            // differed, each later offset would be wrong.
            data += e.value.size() + (e.value.size() % 2);
        }
    }
    put32(out, 0);  // no next IFD
    for (auto& [offset, e] : outOfLine) {
        out.insert(out.end(), e->value.begin(), e->value.end());
        if (e->value.size() % 2) out.push_back(0);
    }
    return start;
}

}  // namespace

ByteString write(const PropertyMap& properties) {
    std::vector<Entry> ifd0 = entriesOf(properties, Group::tiff);
    std::vector<Entry> exifEntries = entriesOf(properties, Group::exif);
    std::vector<Entry> gpsEntries = entriesOf(properties, Group::gps);
    // The pointer entries must exist before IFD0 is laid out, since its count and value offsets
    // depend on the number of entries. Four placeholder bytes keep the value inline, where it can
    // be patched.
    if (!exifEntries.empty()) ifd0.push_back({exifIFDPointer, typeLong, 1, ByteString(4, 0)});
    if (!gpsEntries.empty()) ifd0.push_back({gpsIFDPointer, typeLong, 1, ByteString(4, 0)});

    // Byte order "II", the TIFF number 42 and the offset of IFD0, which is 8 because it directly
    // follows this header.
    ByteString out{'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::size_t ifd0At = appendIFD(out, ifd0);
    auto patchPointer = [&](std::uint16_t tag, std::size_t target) {
        const std::size_t count = out[ifd0At] | out[ifd0At + 1] << 8;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = ifd0At + 2 + i * 12;
            // The value field starts 8 bytes into an entry, after tag, type and count.
            if ((out[entry] | out[entry + 1] << 8) == tag) set32(out, entry + 8, static_cast<std::uint32_t>(target));
        }
    };
    // appendIFD runs first as the argument and may reallocate the buffer. patchPointer finds its
    // place by index, so the growth does not disturb it.
    if (!exifEntries.empty()) patchPointer(exifIFDPointer, appendIFD(out, exifEntries));
    if (!gpsEntries.empty()) patchPointer(gpsIFDPointer, appendIFD(out, gpsEntries));
    return out;
}

ByteString app1Payload(const PropertyMap& properties) {
    ByteString out(app1Prefix.begin(), app1Prefix.end());
    // The block is built in its own buffer because its offsets count from the TIFF header and not
    // from the start of the prefix.
    ByteString block = write(properties);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

}  // namespace mirelo::exif
