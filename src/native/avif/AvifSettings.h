// The AVIF encoder's per-level table: quality, speed and chroma subsampling.
#pragma once

#include <avif/avif.h>

#include <array>
#include <cstdint>
#include <optional>

namespace mirelo::native::avif {

struct LevelSettings {
    int quality;     // the 0-100 quality the level stands for
    int quantizer;   // libavif 0.11 takes quantizers, not a quality
    int speed;
    avifPixelFormat pixelFormat;
};

// libavif 0.11 has no quality field: 0-100 maps linearly onto the 0-63 quantizer scale, rounded.
constexpr int quantizerForQuality(int quality) { return ((100 - quality) * 63 + 50) / 100; }

inline constexpr std::array<int, 5> levelQuality{25, 40, 55, 72, 90};
inline constexpr std::array<int, 5> levelSpeed{8, 7, 6, 5, 4};

constexpr std::optional<LevelSettings> settingsForLevel(std::int32_t level) {
    if (level < 1 || level > 5) return std::nullopt;
    const auto index = static_cast<std::size_t>(level - 1);
    const int quality = levelQuality[index];
    return LevelSettings{quality, quantizerForQuality(quality), levelSpeed[index],
                         level <= 3 ? AVIF_PIXEL_FORMAT_YUV420 : AVIF_PIXEL_FORMAT_YUV444};
}

}  // namespace mirelo::native::avif
