// Lossless recompression of PNG images embedded as Base64 data: URLs.
#include "mirelo/platform/Base64.h"
#include "TextRules.h"
#include "TreeCompaction.h"
#include "XMLTree.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mirl_png_core.h>

namespace mirelo::svg {
namespace {

// Shrinks PNG images held as Base64 text in the href attributes of image elements. Each matching
// payload is decoded, run through the PNG compressor and written back only when the result has
// fewer bytes. A payload that does not decode or does not shrink leaves its attribute as it was,
// so a failed attempt is not an error.
constexpr std::string_view pngDataPrefix = "data:image/png;base64,";

// The optimiser's result when it is smaller; nothing otherwise.
std::optional<std::vector<std::uint8_t>> smallerPNG(const std::vector<std::uint8_t>& png) {
    std::uint8_t* result = nullptr;
    std::size_t length = 0;
    const std::int32_t status = mirl_png_compress(png.data(), png.size(), 5, &result, &length);
    const auto release = [](std::uint8_t* p) { mirl_png_free(p); };
    // Takes ownership before the checks below, so the compressor's buffer is released on the
    // refusing paths too, and after the copy on success.
    const std::unique_ptr<std::uint8_t, decltype(release)> owned(result, release);
    if (status != MIRL_PNG_OK || result == nullptr || length == 0 || length >= png.size()) return std::nullopt;
    return std::vector<std::uint8_t>(result, result + length);
}

}  // namespace

void optimizeEmbeddedPNGs(xmlNode* element) {
    for (xmlNode* image : elementsBelow(element)) {
        if (localName(image) != "image") continue;
        for (xmlAttr* attribute = image->properties; attribute; attribute = attribute->next) {
            if (localName(attribute) != "href") continue;
            const std::string value = attributeText(attribute);
            if (!startsWithNoCase(value, pngDataPrefix)) continue;
            const auto png = base64DecodeLenient(std::string_view(value).substr(pngDataPrefix.size()));
            if (!png) continue;
            if (const auto smaller = smallerPNG(*png)) {
                // The prefix was matched without regard to case, so a rewritten value gets it in
                // lower case.
                setAttributeText(attribute, std::string(pngDataPrefix) + base64Encode(*smaller));
            }
        }
    }
}

}  // namespace mirelo::svg
