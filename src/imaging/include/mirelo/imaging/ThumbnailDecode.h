// Decoding an image at a reduced size for previews, where the format allows it without the whole image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "mirelo/imaging/Bitmap.h"

namespace mirelo {

// Image 0 of the data at the smallest size the format offers cheaply whose longer side is still at
// least `minimumSide` (or the stored size, when that is smaller). For JPEG: the EXIF thumbnail when it
// is large enough and has the image's proportions, else libjpeg's scaled decoding at 1/8, 1/4 or 1/2.
// For HEIC/HEIF: the smallest thumbnail image of the primary image that is large enough and has its
// proportions, decoded upright by libheif. For TIFF: the smallest such page marked as a reduced-resolution
// copy of the first. The stored orientation of a JPEG or TIFF is not applied. Absent for every other format and whenever the reduced road
// cannot be taken (CMYK, damaged data); the caller then decodes the whole image. Never throws.
std::optional<Bitmap> decodeReducedImage(std::span<const std::uint8_t> data, std::int64_t minimumSide);

}  // namespace mirelo
