// The canvas and draw rectangle that a resize rule gives for a source size.
#pragma once

#include "mirelo/core/Resize.h"

#include <cstdint>

namespace mirelo {

struct DrawRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const DrawRect&) const = default;
};

struct ResizeGeometry {
    std::int64_t width = 1;
    std::int64_t height = 1;
    // Where the whole scaled source lands on the canvas; may reach outside it (cover).
    DrawRect drawRect;
    // The source size was kept because the rule would enlarge and enlarging is not allowed.
    bool kept = false;
    bool operator==(const ResizeGeometry&) const = default;
};

// The geometry of sizing for a width × height source. Throws the rule's validation error or
// CodecError::invalidSize.
ResizeGeometry geometry(const ResizeSpec& sizing, std::int64_t width, std::int64_t height, ResizeFit fit,
                        bool allowUpscale);

}  // namespace mirelo
