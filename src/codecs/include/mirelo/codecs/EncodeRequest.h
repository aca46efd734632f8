// What one encoding is asked to make: the target, its level and what the source brings along.
#pragma once

#include "mirelo/core/Cancellation.h"
#include "mirelo/core/Format.h"
#include "mirelo/core/Resize.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace mirelo {

struct EncodeRequest {
    ImageFormat target = ImageFormat::png;
    Quality quality = Quality::balanced;
    bool keepMetadata = false;
    // Six hexadecimal digits that a target without transparency is flattened on.
    std::string_view matteHex = "FFFFFF";
    // The resize rule that the document and rasterising paths apply themselves; a single frame is encoded at
    // the size it has.
    ResizeSpec resize{};
    ResizeFit fit = ResizeFit::cover;
    bool allowUpscale = false;
    // The whole source file; when empty, the image's own originalData stands for it.
    std::span<const std::uint8_t> source{};
    // A complete PNG that a PNG target optimises instead of writing one from the frame.
    std::optional<std::span<const std::uint8_t>> originalPNG{};
    // Checked before every frame of a document; nobody cancels when absent.
    const CancellationFlag* cancellation = nullptr;
};

}  // namespace mirelo
