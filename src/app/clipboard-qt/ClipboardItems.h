// Turning the clipboard's one set of MIME formats into items, and items back into one set.
#pragma once

#include <string>
#include <vector>

#include "mirelo/app/Pasteboard.h"

namespace mirelo::app::qtclipboard {

struct ClipboardLayout {
    // Set when the clipboard holds copied files: one item per file URI.
    std::vector<std::string> fileURIs;
    // Otherwise one item with these types (empty: no item).
    std::vector<std::string> types;
};

// The X11 selection's meta targets and Qt's own aliases are not types of an item.
bool isItemType(const std::string& format);
// The file-scheme URIs of a "text/uri-list" body, in order.
std::vector<std::string> fileURIs(const std::string& uriList);
ClipboardLayout layout(const std::vector<std::string>& formats, const std::string& uriList);

// One set of formats for all items: file URIs joined into one list (and the GNOME form), other types
// taken from the first item that carries them.
std::vector<PasteboardRepresentation> merged(const std::vector<PasteboardItemData>& items);

}  // namespace mirelo::app::qtclipboard
