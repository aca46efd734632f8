// The clipboard's MIME types as the watcher reads them.
#include "clipboard/ClipboardTypes.h"

#include <array>

#include "mirelo/app/Pasteboard.h"

namespace mirelo::app::clipboard {

// Classifies MIME type strings by exact, case-sensitive comparison, so a type with a parameter
// matches only where that whole spelling is listed. The image test builds on the format lookup,
// while the rich text and file tests stand alone.
std::optional<ImageFormat> formatForType(std::string_view type) {
    for (ImageFormat format : allImageFormats)
        if (mimeType(format) == type) return format;
    return std::nullopt;
}

bool isRichText(std::string_view type) {
    return type == "text/rtf" || type == "application/rtf" || type == "text/richtext";
}

// Plain text counts here because a copied file's item often carries its path as text as well;
// snapshot asks this only for items that hold a file.
bool isFileRepresentation(std::string_view type) {
    static constexpr std::array<std::string_view, 6> types{pasteboard_types::fileURL,
                                                          pasteboard_types::gnomeCopiedFiles,
                                                          "text/plain",
                                                          "text/plain;charset=utf-8",
                                                          "text/x-moz-url",
                                                          "application/x-kde-cutselection"};
    for (auto candidate : types)
        if (candidate == type) return true;
    return false;
}

// The lookup comes first for formats whose type lies outside "image/". Taking substr from 0 is
// valid for a string shorter than six characters, which then simply fails to match.
bool isImageType(std::string_view type) { return formatForType(type) || type.substr(0, 6) == "image/"; }

}  // namespace mirelo::app::clipboard
