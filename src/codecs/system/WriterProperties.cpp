// Reading orientation, resolution and texts out of the property maps handed to the system writers.
#include "WriterProperties.h"

#include <array>
#include <string_view>

namespace mirelo::writers {
namespace {

// Extracts what the image writers need from loosely typed property maps: orientation, resolution,
// descriptive texts and whether EXIF is worth writing. Values are checked as they are read, and an
// unusable one counts as absent, so a fallback or an empty result takes its place and nothing
// throws here on its account. Top-level entries take precedence over those in the TIFF dictionary.
std::optional<std::int64_t> validOrientation(const PropertyMap& map, std::string_view key) {
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    const auto value = found->second.integer();
    if (!value || *value < 1 || *value > 8) return std::nullopt;
    return value;
}

// NaN fails the first comparison and infinity the second, so both are rejected along with zero and
// negatives.
bool positive(const std::optional<double>& value) { return value && *value > 0 && *value < 1e9; }

}  // namespace

std::int64_t orientation(const PropertyMap& properties) {
    // An invalid entry does not block the fallback: a top-level 9 with a TIFF value of 6 gives 6,
    // and with neither valid the result is 1, upright.
    if (auto top = validOrientation(properties, property::orientation)) return *top;
    if (auto tiff = validOrientation(subDictionary(properties, property::tiffDictionary), property::tiffOrientation))
        return *tiff;
    return 1;
}

std::optional<Resolution> resolution(const PropertyMap& properties) {
    const auto dpiX = numberAt(properties, property::dpiWidth);
    const auto dpiY = numberAt(properties, property::dpiHeight);
    // Both axes must be usable, or the pair is ignored and the TIFF values are tried. Unit 2 is
    // TIFF's code for inches, matching dots per inch.
    if (positive(dpiX) && positive(dpiY)) return Resolution{*dpiX, *dpiY, 2};
    const PropertyMap tiff = subDictionary(properties, property::tiffDictionary);
    const auto x = numberAt(tiff, property::tiffXResolution);
    const auto y = numberAt(tiff, property::tiffYResolution);
    if (!positive(x) || !positive(y)) return std::nullopt;
    const auto unit = numberAt(tiff, property::tiffResolutionUnit);
    // Only 3, centimetres, is kept as a unit; a missing or different one is taken as inches.
    return Resolution{*x, *y, static_cast<std::uint16_t>(unit && *unit == 3 ? 3 : 2)};
}

std::vector<std::pair<std::uint32_t, std::string>> tiffTexts(const PropertyMap& properties) {
    // Baseline TIFF tags: DocumentName, ImageDescription, Make, Model, Software, DateTime, Artist,
    // HostComputer, Copyright.
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 9> tags{{
        {269, "DocumentName"}, {270, "ImageDescription"}, {271, "Make"}, {272, "Model"}, {305, "Software"},
        {306, "DateTime"}, {315, "Artist"}, {316, "HostComputer"}, {33432, "Copyright"}}};
    const PropertyMap tiff = subDictionary(properties, property::tiffDictionary);
    std::vector<std::pair<std::uint32_t, std::string>> texts;
    for (const auto& [tag, key] : tags) {
        const auto found = tiff.find(key);
        if (found == tiff.end()) continue;
        // An entry that holds no text gives null here and is skipped.
        const std::string* text = found->second.text();
        // A NUL would cut the ASCII field short; such a text is not carried.
        if (text && !text->empty() && text->find('\0') == std::string::npos) texts.emplace_back(tag, *text);
    }
    return texts;
}

bool carriesEXIF(const PropertyMap& properties) {
    if (!subDictionary(properties, property::exifDictionary).empty()) return true;
    if (!subDictionary(properties, property::gpsDictionary).empty()) return true;
    // Orientation alone does not call for an EXIF block: the HEIC writer passes it on through the
    // encoding options.
    for (const auto& [key, value] : subDictionary(properties, property::tiffDictionary))
        if (key != property::tiffOrientation) return true;
    return false;
}

}  // namespace mirelo::writers
