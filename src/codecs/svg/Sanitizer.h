// The sanitiser: the document with nothing left in it that reaches outside the file.
#pragma once

#include "mirelo/codecs/XMLDocument.h"

#include <cstdint>
#include <span>

namespace mirelo::svg {

// Refuses foreignObject, external references, references to missing identifiers, unusable embedded data
// and external stylesheets; removes animation and script elements and the document type declaration.
// Embedded SVG images are sanitised the same way, at most `maxEmbeddingDepth` levels deep.
XMLDocument rasterDocument(std::span<const std::uint8_t> data);

inline constexpr int maxEmbeddingDepth = 16;

}  // namespace mirelo::svg
