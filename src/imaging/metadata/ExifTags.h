// The EXIF tags we read and write, with their group, property key and storage type.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mirelo::exif {

enum class Group { tiff, exif, gps };

enum class TagKind {
    text,          // ASCII
    integer,       // BYTE, SHORT or LONG; a list when the count is above 1
    rational,      // RATIONAL or SRATIONAL; a list when the count is above 1
    version,       // UNDEFINED bytes shown as a list of small integers
    undefinedInt,  // one UNDEFINED byte shown as an integer
    comment,       // UNDEFINED with an 8-byte character code, shown as text
    degrees,       // three RATIONALs (degrees, minutes, seconds) shown as decimal degrees
    time,          // three RATIONALs shown as "HH:MM:SS.ss"
};

struct TagInfo {
    Group group;
    std::uint16_t tag;
    std::string_view key;
    std::uint16_t type;  // TIFF field type used when writing
    TagKind kind;
};

inline constexpr std::uint16_t typeByte = 1, typeAscii = 2, typeShort = 3, typeLong = 4, typeRational = 5,
                               typeUndefined = 7, typeSLong = 9, typeSRational = 10;
inline constexpr std::uint16_t exifIFDPointer = 0x8769, gpsIFDPointer = 0x8825;

std::span<const TagInfo> knownTags();
const TagInfo* findTag(Group group, std::uint16_t tag);
std::string_view groupKey(Group group);

}  // namespace mirelo::exif
