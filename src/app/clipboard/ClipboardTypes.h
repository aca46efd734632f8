// The clipboard's MIME types as the watcher reads them: image formats, rich text, file representations.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirelo/core/Format.h"

namespace mirelo::app::clipboard {

// The image format a MIME type names, first in format order; none for any other type.
std::optional<ImageFormat> formatForType(std::string_view type);
bool isRichText(std::string_view type);
// The types a copied file's item may carry besides images.
bool isFileRepresentation(std::string_view type);
// A picture's representation: a format's type or any other "image/" type the owner converts to.
bool isImageType(std::string_view type);

}  // namespace mirelo::app::clipboard
