// Size limits of the optimiser: every decode of outside data is capped by one of these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirelo::native::pdf {

inline constexpr std::int64_t maxImageSide = 65'536;
inline constexpr std::int64_t maxImagePixels = 33'554'432;
// Decoded bytes of one XMP packet searched for PDF/A and PDF/X identification.
inline constexpr std::uint64_t maxMetadataBytes = std::uint64_t{64} << 20;
// Decoded bytes of one ICC profile handed to the image callback.
inline constexpr std::uint64_t maxProfileBytes = std::uint64_t{16} << 20;
// Decoded bytes of the content of one page or one form; qpdf holds a content stream whole while parsing it.
inline constexpr std::uint64_t maxContentBytes = std::uint64_t{256} << 20;
// Forms in progress at once on the way to one piece of content.
inline constexpr std::size_t maxFormDepth = 32;

}  // namespace mirelo::native::pdf

namespace mirelo::native::pdf {

// Work units of one form draw, against the run's budget of content tokens: parsing a form again costs far more
// than one token (some tens of microseconds), so at most 65,536 forms are parsed per document.
inline constexpr std::uint64_t formDrawCost = 4096;

}  // namespace mirelo::native::pdf
