// The per-level encoder table shared by the transcoder and the frame encoder.
#pragma once

#include <jxl/encode.h>

#include <array>
#include <cstdint>
#include <optional>

namespace mirelo::native::jxl {

struct LevelSettings {
    int effort;
    float distance;
    bool lossless;
    bool usesOriginalProfile;
};

inline constexpr std::array<LevelSettings, 5> levelTable{{
    {5, 3.0f, false, false},
    {6, 2.0f, false, false},
    {7, 1.0f, false, false},
    {7, 0.5f, false, false},
    {8, 0.0f, true, true},
}};

constexpr std::optional<LevelSettings> settingsForLevel(std::int32_t level) {
    if (level < 1 || level > 5) return std::nullopt;
    return levelTable[static_cast<std::size_t>(level - 1)];
}

// Effort, KEEP_INVISIBLE, distance and the lossless flag on one frame-settings object.
bool applyLevel(JxlEncoderFrameSettings* settings, const LevelSettings& level);

// Asks for lossless alpha where this libjxl can; older versions code alpha at the frame's distance.
bool applyLosslessAlpha(JxlEncoderFrameSettings* settings);

// Whether applyLosslessAlpha reaches the library (false on libjxl 0.7).
bool losslessAlphaSupported();

}  // namespace mirelo::native::jxl
