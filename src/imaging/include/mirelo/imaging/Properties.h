// The property dictionary of a decoded frame: a text-keyed map of numbers, texts, bytes, lists and maps.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirelo {

class PropertyValue;
using PropertyMap = std::map<std::string, PropertyValue, std::less<>>;
using PropertyList = std::vector<PropertyValue>;
using ByteString = std::vector<std::uint8_t>;

class PropertyValue {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, ByteString, PropertyList, PropertyMap>;

    PropertyValue() : storage_(std::int64_t{0}) {}
    PropertyValue(bool value) : storage_(value) {}
    PropertyValue(int value) : storage_(std::int64_t{value}) {}
    PropertyValue(std::int64_t value) : storage_(value) {}
    PropertyValue(std::uint32_t value) : storage_(std::int64_t{value}) {}
    PropertyValue(double value) : storage_(value) {}
    PropertyValue(const char* value) : storage_(std::string(value)) {}
    PropertyValue(std::string value) : storage_(std::move(value)) {}
    PropertyValue(ByteString value) : storage_(std::move(value)) {}
    PropertyValue(PropertyList value) : storage_(std::move(value)) {}
    PropertyValue(PropertyMap value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }
    bool operator==(const PropertyValue&) const = default;

    // Any number (integer, real or Boolean) as a double; absent for every other kind.
    std::optional<double> number() const;
    // A number that is integral, as an integer.
    std::optional<std::int64_t> integer() const;
    const std::string* text() const { return std::get_if<std::string>(&storage_); }
    const ByteString* bytes() const { return std::get_if<ByteString>(&storage_); }
    const PropertyList* list() const { return std::get_if<PropertyList>(&storage_); }
    const PropertyMap* map() const { return std::get_if<PropertyMap>(&storage_); }
    PropertyMap* map() { return std::get_if<PropertyMap>(&storage_); }

private:
    Storage storage_;
};

// The sub-dictionary under key, or an empty one when it is missing or not a map.
PropertyMap subDictionary(const PropertyMap& properties, std::string_view key);
std::optional<double> numberAt(const PropertyMap& properties, std::string_view key);
// The whole number under key; 0 when it is missing or not a whole number.
std::int64_t integerAt(const PropertyMap& properties, std::string_view key);

// Keys of the property dictionary, spelled as the platform image services spell them.
namespace property {
inline constexpr std::string_view orientation = "Orientation";
inline constexpr std::string_view pixelWidth = "PixelWidth";
inline constexpr std::string_view pixelHeight = "PixelHeight";
inline constexpr std::string_view dpiWidth = "DPIWidth";
inline constexpr std::string_view dpiHeight = "DPIHeight";
inline constexpr std::string_view depth = "Depth";
inline constexpr std::string_view hasAlpha = "HasAlpha";
inline constexpr std::string_view colorModel = "ColorModel";
inline constexpr std::string_view profileName = "ProfileName";

inline constexpr std::string_view tiffDictionary = "{TIFF}";
inline constexpr std::string_view exifDictionary = "{Exif}";
inline constexpr std::string_view gpsDictionary = "{GPS}";
inline constexpr std::string_view gifDictionary = "{GIF}";
inline constexpr std::string_view pngDictionary = "{PNG}";
inline constexpr std::string_view jfifDictionary = "{JFIF}";

// Metadata blocks kept as the source held them, for the writers that have a place for them.
// The XMP packet, as text.
inline constexpr std::string_view xmpPacket = "XMPPacket";
// IPTC-IIM records (the IPTC-NAA image resource), as bytes.
inline constexpr std::string_view iptcData = "IPTCData";
// PNG text and time chunks (tEXt, zTXt, iTXt, tIME): a list of byte strings, each the 4-byte type then the data.
inline constexpr std::string_view pngTextChunks = "PNGTextChunks";
// PNG gAMA and cHRM chunks in the same form; they describe the pixels' encoding, so whatever converts the
// pixels into another colour space drops them.
inline constexpr std::string_view pngColorChunks = "PNGColorChunks";

// TIFF group.
inline constexpr std::string_view tiffOrientation = "Orientation";
inline constexpr std::string_view tiffCompression = "Compression";
inline constexpr std::string_view tiffSubfileType = "NewSubfileType";
inline constexpr std::string_view tiffXResolution = "XResolution";
inline constexpr std::string_view tiffYResolution = "YResolution";
inline constexpr std::string_view tiffResolutionUnit = "ResolutionUnit";
// EXIF group.
inline constexpr std::string_view exifPixelXDimension = "PixelXDimension";
inline constexpr std::string_view exifPixelYDimension = "PixelYDimension";
// GIF and PNG groups share these names.
inline constexpr std::string_view delayTime = "DelayTime";
inline constexpr std::string_view unclampedDelayTime = "UnclampedDelayTime";
inline constexpr std::string_view gifLoopCount = "LoopCount";
inline constexpr std::string_view apngDelayTime = "DelayTime";
inline constexpr std::string_view apngUnclampedDelayTime = "UnclampedDelayTime";
inline constexpr std::string_view apngLoopCount = "LoopCount";
}  // namespace property

}  // namespace mirelo
