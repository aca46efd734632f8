// One decoded frame with its property dictionary, its source format and, for some formats, the source bytes.
#pragma once

#include "mirelo/core/Format.h"
#include "mirelo/imaging/Bitmap.h"
#include "mirelo/imaging/Properties.h"

#include <cstdint>
#include <optional>

namespace mirelo {

struct DecodedImage {
    Bitmap image;
    PropertyMap properties;
    ImageFormat format;
    std::int64_t frameCount = 1;
    // The complete source bytes, kept for multi-frame and container formats.
    std::optional<ByteString> originalData;

    // The top-level orientation entry when it is a number, else 1; the TIFF group's entry is not consulted.
    std::int64_t orientation() const;
};

}  // namespace mirelo
