// The tuned tables and trellis constants, and the quality scaling of the tables.
#include "EncoderTuning.h"

#include <algorithm>
#include <cmath>

namespace mirelo::native::jpeg {

const EncoderTuning& defaultTuning() {
    // Tuned on photographs of the mate-backgrounds package (bench/jpeg-tune), against butteraugli.
    static const EncoderTuning tuning{
        {14, 14, 20, 27, 35, 45, 55, 65,   //
         14, 16, 21, 28, 36, 46, 56, 66,   //
         20, 21, 26, 32, 40, 48, 58, 69,   //
         27, 28, 32, 37, 45, 53, 62, 72,   //
         35, 36, 40, 45, 51, 59, 68, 78,   //
         45, 46, 48, 53, 59, 66, 75, 84,   //
         55, 56, 58, 62, 68, 75, 83, 91,   //
         65, 66, 69, 72, 78, 84, 91, 100},
        {17, 24, 31, 38, 44, 51, 58, 65,   //
         24, 27, 32, 39, 45, 52, 59, 66,   //
         31, 32, 36, 42, 48, 54, 60, 67,   //
         38, 39, 42, 46, 51, 57, 63, 69,   //
         44, 45, 48, 51, 56, 61, 67, 72,   //
         51, 52, 54, 57, 61, 66, 71, 76,   //
         58, 59, 60, 63, 67, 71, 75, 80,   //
         65, 66, 67, 69, 72, 76, 80, 85},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        0.15f,
        1.0f,
        0.5f,
        6.0f,
        0.5f,
        0.6f,
        2.5f,
        2,
    };
    return tuning;
}

QuantTable scaledTable(const QuantTable& base, int quality, const EncoderTuning& tuning) {
    const int q = std::clamp(quality, 1, 100);
    const double percent = q < 50 ? 5000.0 / q : 200.0 - 2.0 * q;
    constexpr std::array<double, 5> anchors = {55, 70, 80, 86, 94};
    double correction = tuning.levelScale[0];
    if (q >= anchors[4]) {
        correction = tuning.levelScale[4];
    } else {
        for (std::size_t i = 0; i + 1 < anchors.size(); ++i)
            if (q >= anchors[i] && q < anchors[i + 1]) {
                const double t = (q - anchors[i]) / (anchors[i + 1] - anchors[i]);
                correction = tuning.levelScale[i] + t * (tuning.levelScale[i + 1] - tuning.levelScale[i]);
            }
    }
    QuantTable table{};
    for (std::size_t k = 0; k < table.size(); ++k)
        table[k] = static_cast<std::uint16_t>(std::clamp(std::lround(base[k] * percent / 100.0 * correction), 1L, 255L));
    return table;
}

}  // namespace mirelo::native::jpeg
