// The encoder's tuned constants in one value, so that a bench can try others without touching the code.
#pragma once

#include <array>
#include <cstdint>

namespace mirelo::native::jpeg {

using QuantTable = std::array<std::uint16_t, 64>;  // natural order

struct EncoderTuning {
    QuantTable luma{};    // tables at quality 50, scaled with quality the way libjpeg scales its own
    QuantTable chroma{};
    // Per-level correction of that scaling at qualities 55, 70, 80, 86 and 94 (linear between them,
    // constant beyond), which sets each level where its visual quality matches libjpeg's.
    std::array<float, 5> levelScale{};
    float lambda = 0;              // trellis rate weight, in squared quantisation steps per bit
    float chromaLambda = 0;        // its factor on chroma blocks
    float lowFrequencyWeight = 0;  // extra weight of an error at DC falling linearly to none at (7, 7)
    // Masking: a block whose local deviation (grey levels, the least of it and its four neighbours)
    // is d has its lambda scaled by clamp((d / maskReference) ^ maskExponent, maskFloor, maskCeiling).
    float maskReference = 0;
    float maskExponent = 0;
    float maskFloor = 0;
    float maskCeiling = 0;
    int trellisPasses = 0;  // trellis runs, each with the code lengths of the one before
    int fullChromaFrom = 0; // qualities from this one on keep full chroma resolution (4:4:4), below 4:2:0
    // The further factor on the chroma table, per level in the same way.
    std::array<float, 5> chromaScale{1, 1, 1, 1, 1};
    // Halved chroma: refinements of the 2x2 means against the decoders' upscaling, and their step.
    int chromaRefinements = 0;
    float chromaRefinementGain = 1;
};

const EncoderTuning& defaultTuning();

// A per-level value at a quality 0-100: linear between the level qualities, constant beyond them.
double levelValue(const std::array<float, 5>& perLevel, int quality);

// The table sent for a quality 0-100, times `factor`: entries 1-255 (baseline-compatible).
QuantTable scaledTable(const QuantTable& base, int quality, const EncoderTuning& tuning, float factor = 1.0f);

}  // namespace mirelo::native::jpeg
