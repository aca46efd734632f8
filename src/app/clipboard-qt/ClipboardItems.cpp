// Turning the clipboard's one set of MIME formats into items, and items back into one set.
#include "ClipboardItems.h"

#include <algorithm>

namespace mirelo::app::qtclipboard {

// MIME types have a slash, while X11 targets such as TARGETS and TIMESTAMP do not. Qt's image
// alias has one and must be ruled out by name.
bool isItemType(const std::string& format) {
    return format.find('/') != std::string::npos && format != "application/x-qt-image";
}

std::vector<std::string> fileURIs(const std::string& uriList) {
    std::vector<std::string> uris;
    std::size_t start = 0;
    while (start < uriList.size()) {
        std::size_t end = uriList.find('\n', start);
        std::string line = uriList.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.rfind("file://", 0) == 0) uris.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return uris;
}

ClipboardLayout layout(const std::vector<std::string>& formats, const std::string& uriList) {
    ClipboardLayout result;
    if (std::find(formats.begin(), formats.end(), pasteboard_types::fileURL) != formats.end())
        result.fileURIs = fileURIs(uriList);
    // A URI list without file URIs, such as one of web links, falls through and stays an ordinary
    // type of the single item.
    if (!result.fileURIs.empty()) return result;
    for (const auto& format : formats)
        if (isItemType(format)) result.types.push_back(format);
    return result;
}

std::vector<PasteboardRepresentation> merged(const std::vector<PasteboardItemData>& items) {
    std::string uris;
    std::string gnome;
    std::vector<PasteboardRepresentation> others;
    for (const auto& item : items) {
        for (const auto& representation : item) {
            std::string body(representation.data.begin(), representation.data.end());
            if (representation.type == pasteboard_types::fileURL) {
                // Each URI ends in CRLF, so lists from several items join without running
                // together.
                for (const auto& uri : fileURIs(body)) uris += uri + "\r\n";
            } else if (representation.type == pasteboard_types::gnomeCopiedFiles) {
                // "copy" or "cut", then one URI a line.
                for (const auto& uri : fileURIs(body)) gnome += "\n" + uri;
            } else if (std::none_of(others.begin(), others.end(),
                                    [&](const auto& r) { return r.type == representation.type; })) {
                // Only the first representation of a type is kept, because one clipboard set can
                // hold a type once.
                others.push_back(representation);
            }
        }
    }
    std::vector<PasteboardRepresentation> result;
    if (!uris.empty()) result.push_back({pasteboard_types::fileURL, Bytes(uris.begin(), uris.end())});
    if (!gnome.empty()) {
        // fileURIs drops the verb line of each body, so the joined form begins with "copy"
        // whichever verb came in.
        std::string body = "copy" + gnome;
        result.push_back({pasteboard_types::gnomeCopiedFiles, Bytes(body.begin(), body.end())});
    }
    result.insert(result.end(), others.begin(), others.end());
    return result;
}

}  // namespace mirelo::app::qtclipboard
