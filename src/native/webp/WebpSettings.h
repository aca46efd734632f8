// The per-level and fixed libwebp settings of the lossy encoder.
#pragma once

#include <webp/encode.h>

#include <array>
#include <cstdint>
#include <optional>

namespace mirelo::native::webp {

struct LevelSettings {
    float quality;
    int method;
    int pass;
};

inline constexpr std::array<LevelSettings, 5> levelTable{{
    {35.0f, 4, 2},
    {55.0f, 5, 3},
    {75.0f, 5, 4},
    {85.0f, 6, 6},
    {95.0f, 6, 8},
}};

inline std::optional<LevelSettings> settingsForLevel(std::int32_t level) {
    if (level < 1 || level > 5) return std::nullopt;
    return levelTable[static_cast<std::size_t>(level - 1)];
}

// The picture preset at the level's quality, then the level's effort and the settings every level shares.
inline bool makeConfig(const LevelSettings& level, WebPConfig& config) {
    if (!WebPConfigPreset(&config, WEBP_PRESET_PICTURE, level.quality)) return false;
    config.method = level.method;
    config.pass = level.pass;
    config.lossless = 0;
    config.autofilter = 1;
    config.alpha_compression = 1;
    config.alpha_filtering = 2;
    config.alpha_quality = 100;
    config.thread_level = 1;
    config.exact = 1;  // keep the colour under fully transparent pixels
    config.use_sharp_yuv = 1;
    return WebPValidateConfig(&config) != 0;
}

}  // namespace mirelo::native::webp
