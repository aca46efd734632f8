// Bilinear placement of a decoded float frame onto a target canvas, alpha-weighted for straight alpha.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mirelo::native::jxl {

struct PlacementRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct ResampleLayout {
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
    std::uint32_t sourceChannels = 0;  // colour channels plus alpha when the source has it
    std::uint32_t colorChannels = 0;
    bool sourceHasAlpha = false;
    bool alphaPremultiplied = false;
    bool addedAlpha = false;           // one more output channel, 1 wherever the source lands
    PlacementRect placement;

    std::uint32_t targetChannels() const { return sourceChannels + (addedAlpha ? 1 : 0); }
};

// Pixels whose centre lies outside the placement stay 0 in every channel.
std::vector<float> resampleFrame(std::span<const float> source, const ResampleLayout& layout);

}  // namespace mirelo::native::jxl
