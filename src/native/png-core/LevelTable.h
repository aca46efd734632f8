// The per-level parameters of the lossy PNG and GIF paths (levels 1-4; level 5 is lossless).
#pragma once

#include <array>

namespace mirelo::pngcore {

struct LossyLevel {
    double paletteRmseLimit;
    int flatChannelLimit;
    int kMeansRounds;
    double ditherStrength;
    int badPixelLimit;
    int badBlockLimit;
    double remapRmseLimit;
    int flatPosterizeStep;
    int badBlockPosterizeStep;
    int animationPosterizeStep;
};

inline constexpr std::array<LossyLevel, 4> lossyLevels{{
    {5.5, 96, 1, 0.20, 112, 36, 8.0, 8, 8, 16},
    {4.0, 72, 2, 0.35, 96, 28, 6.0, 6, 4, 12},
    {2.8, 48, 3, 0.50, 80, 22, 4.8, 4, 2, 8},
    {1.7, 32, 4, 0.70, 64, 16, 3.8, 2, 1, 4},
}};

// Valid for levels 1-4.
inline const LossyLevel& lossyLevel(int level) { return lossyLevels[level - 1]; }

// GIF palette posterisation step for levels 1-4.
inline constexpr std::array<int, 4> gifPaletteSteps{32, 24, 16, 8};

}  // namespace mirelo::pngcore
