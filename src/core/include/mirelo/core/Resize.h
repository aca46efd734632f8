// The resize rule of an output. Its geometry is in ResizeGeometry.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirelo/core/JsonFwd.h"

namespace mirelo {

enum class ResizeMode { original, scale, width, height, dimensions };

std::string_view rawValue(ResizeMode mode);
std::optional<ResizeMode> resizeModeFromRaw(std::string_view raw);

enum class ResizeFit { contain, cover, fill, inside, outside };

inline constexpr std::array<ResizeFit, 5> allResizeFits{ResizeFit::contain, ResizeFit::cover, ResizeFit::fill,
                                                        ResizeFit::inside, ResizeFit::outside};

std::string_view rawValue(ResizeFit fit);
std::optional<ResizeFit> resizeFitFromRaw(std::string_view raw);

struct ResizeSpec {
    ResizeMode mode = ResizeMode::original;
    // Percentage for scale; target width for width; target height for height.
    double value = 100;
    // The box for dimensions; either side may be absent.
    std::optional<std::int64_t> width = 1000;
    std::optional<std::int64_t> height = 500;

    bool operator==(const ResizeSpec&) const = default;

    // Throws CodecError::invalidSize.
    void validate() const;
    // The uniform factor for a source of this size; throws CodecError::invalidSize (also for dimensions).
    double ratio(std::int64_t sourceWidth, std::int64_t sourceHeight) const;

    // Stored form. encode throws json::EncodeError for a value that is not finite.
    void encode(json::Writer& writer) const;
    static ResizeSpec decode(const json::Value& value);
};

}  // namespace mirelo
