// The top-level box walk of a JPEG XL container: metadata boxes and the reconstruction flag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirelo::native::jxl {

struct ContainerScan {
    // Exact copies (header and payload) of every box that does not belong to the codestream, in order.
    std::vector<std::uint8_t> metadataBoxes;
    bool hasJpegReconstruction = false;
};

// Walks the boxes of container data; nullopt when a box is malformed, overruns, or bytes trail the last one.
std::optional<ContainerScan> scanContainer(std::span<const std::uint8_t> data);

// Whether a box of this type is copied into the metadata list. Codestream boxes, the signature, the
// file type, the frame index and the reconstruction data stay behind, and so does "jxll": the level
// describes the old codestream and would have to precede the new one.
bool isMetadataBox(std::span<const std::uint8_t, 4> type);

}  // namespace mirelo::native::jxl
