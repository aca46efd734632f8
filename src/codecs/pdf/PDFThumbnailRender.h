// The first-page thumbnail, rendered by poppler into a 96 × 96 box.
#pragma once

#include "mirelo/codecs/PDFCodec.h"

#include <poppler-document.h>

#include <optional>

namespace mirelo::pdf {

inline constexpr double thumbnailBox = 96;

// Fits the page (displayed width × height in points) into the box; nothing when poppler renders no image.
std::optional<PDFThumbnail> renderThumbnail(const poppler::document& document, double displayedWidth,
                                            double displayedHeight);

}  // namespace mirelo::pdf
