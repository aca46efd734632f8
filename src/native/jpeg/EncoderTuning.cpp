// The tuned tables and trellis constants, and the quality scaling of the tables.
#include "EncoderTuning.h"

#include <algorithm>
#include <cmath>

namespace mirelo::native::jpeg {

const EncoderTuning& defaultTuning() {
    // Tuned with bench/jpeg-tune on the nature photographs of the mate-backgrounds package against
    // butteraugli; the level scales put each level's mean distance at 0.95 of libjpeg's at that quality,
    // the margin standing in for pictures unlike the training set.
    static const EncoderTuning tuning{
        {12, 11, 15, 19, 23, 28, 32, 37,  //
         11, 13, 16, 20, 24, 29, 33, 38,  //
         15, 16, 19, 22, 26, 30, 35, 40,  //
         19, 20, 22, 25, 29, 33, 37, 42,  //
         23, 24, 26, 29, 32, 36, 40, 45,  //
         28, 29, 30, 33, 36, 40, 44, 48,  //
         32, 33, 35, 37, 40, 44, 48, 52,  //
         37, 38, 40, 42, 45, 48, 52, 56},
        {19, 24, 31, 38, 44, 51, 58, 65,  //
         24, 27, 32, 39, 45, 52, 59, 66,  //
         31, 32, 36, 42, 48, 54, 60, 67,  //
         38, 39, 42, 46, 51, 57, 63, 69,  //
         44, 45, 48, 51, 56, 61, 67, 72,  //
         51, 52, 54, 57, 61, 66, 71, 76,  //
         58, 59, 60, 63, 67, 71, 75, 80,  //
         65, 66, 67, 69, 72, 76, 80, 85},
        // Levels 1-3 were set again once halved chroma followed the decoders' upscaling: each keeps the
        // training distance it had before, level 2 a little under it.
        {0.975f, 1.098f, 1.150f, 1.041f, 1.136f},
        0.15f,     // lambda
        1.0f,      // chromaLambda
        0.2875f,   // lowFrequencyWeight
        7.615f,    // maskReference
        0.5f,      // maskExponent
        0.6f,      // maskFloor
        2.5f,      // maskCeiling
        1,         // trellisPasses: a second pass on its own code lengths gained nothing measurable
        85,        // fullChromaFrom
        // chromaScale: with sharper halved chroma its steps pay for being finer than luma's scaling.
        {0.80f, 0.72f, 0.85f, 1.0f, 1.0f},
        1,         // chromaRefinements: a second or third changed nothing measurable
        1.3f,      // chromaRefinementGain
    };
    return tuning;
}

double levelValue(const std::array<float, 5>& perLevel, int quality) {
    constexpr std::array<int, 5> anchors = {55, 70, 80, 86, 94};
    if (quality <= anchors[0]) return perLevel[0];
    for (std::size_t i = 0; i + 1 < anchors.size(); ++i)
        if (quality < anchors[i + 1]) {
            const double t = static_cast<double>(quality - anchors[i]) / (anchors[i + 1] - anchors[i]);
            return perLevel[i] + t * (perLevel[i + 1] - perLevel[i]);
        }
    return perLevel[4];
}

QuantTable scaledTable(const QuantTable& base, int quality, const EncoderTuning& tuning, float factor) {
    const int q = std::clamp(quality, 1, 100);
    const double percent = q < 50 ? 5000.0 / q : 200.0 - 2.0 * q;
    const double correction = levelValue(tuning.levelScale, q) * factor;
    QuantTable table{};
    for (std::size_t k = 0; k < table.size(); ++k)
        table[k] = static_cast<std::uint16_t>(std::clamp(std::lround(base[k] * percent / 100.0 * correction), 1L, 255L));
    return table;
}

}  // namespace mirelo::native::jpeg
