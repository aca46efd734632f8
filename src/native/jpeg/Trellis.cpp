// Rate-distortion quantisation of the AC coefficients of one block.
#include "Trellis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BlockLayout.h"

namespace mirelo::native::jpeg {
namespace {

constexpr int largestAc = 1023;
constexpr int largestDc = 2047;

// Half away from zero; copysign instead of a branch so that the loops over a block vectorise.
int nearest(float value) { return static_cast<int>(value + std::copysign(0.5f, value)); }

int roundedValue(float coefficient, float step, int limit) { return std::clamp(nearest(coefficient / step), -limit, limit); }

}  // namespace

void roundBlock(const std::int16_t* dct, const BlockQuantiser& quantiser, std::int16_t* out) {
    out[0] = static_cast<std::int16_t>(roundedValue(dct[0], quantiser.steps[0], largestDc));
    for (int k = 1; k < blockSize; ++k) {
        const float scaled = std::clamp(static_cast<float>(dct[k]) * quantiser.inverseSteps[k], -1023.0f, 1023.0f);
        out[k] = static_cast<std::int16_t>(nearest(scaled));
    }
}

void trellisBlock(const std::int16_t* dct, const BlockQuantiser& quantiser, const AcCosts& costs, float lambda,
                  std::int16_t* out) {
    constexpr float infinite = std::numeric_limits<float>::max();
    // Position 0 of the chain stands for "before the first AC coefficient".
    std::array<float, blockSize> zeroCost{};   // weighted error of coding position k as zero
    std::array<float, blockSize> zeroPrefix{};  // sum of zeroCost over positions 1..k
    std::array<float, blockSize> magnitude{};   // |c| / q
    std::array<float, blockSize> best{};        // cost of positions 1..k with k the last non-zero so far
    std::array<int, blockSize> previous{};
    std::array<int, blockSize> chosen{};

    for (int k = 1; k < blockSize; ++k) {
        const int n = zigzagToNatural[k];
        magnitude[k] = std::abs(static_cast<float>(dct[n])) * quantiser.inverseSteps[n];
        zeroCost[k] = quantiser.weights[n] * magnitude[k] * magnitude[k];
        zeroPrefix[k] = zeroPrefix[k - 1] + zeroCost[k];
    }
    const float zrl = lambda * costs.bits[0xF0];
    best[0] = 0;
    std::array<int, blockSize> alive{};  // positions that may precede a non-zero value
    int aliveCount = 1;
    alive[0] = 0;
    for (int k = 1; k < blockSize; ++k) {
        best[k] = infinite;
        const int top = std::min(nearest(magnitude[k]), largestAc);
        if (top == 0) continue;
        const float w = quantiser.weights[zigzagToNatural[k]];
        // The nearest value and the one below it; lower ones only cost more distortion for a size saving
        // the smaller of the two already gets most of.
        const int candidates = top > 1 ? 2 : 1;
        float own[2];
        int size[2];
        for (int i = 0; i < candidates; ++i) {
            const float error = magnitude[k] - static_cast<float>(top - i);
            size[i] = magnitudeBits(top - i);
            own[i] = w * error * error + lambda * static_cast<float>(size[i]);
        }
        const float cheapest = candidates == 2 ? std::min(own[0], own[1]) : own[0];
        for (int a = aliveCount - 1; a >= 0; --a) {
            const int j = alive[a];
            const int run = k - j - 1;
            const float base = best[j] + (zeroPrefix[k - 1] - zeroPrefix[j]) + static_cast<float>(run >> 4) * zrl;
            if (base + cheapest >= best[k]) continue;  // no symbol can make this predecessor win
            const float* symbolBits = &costs.bits[static_cast<std::size_t>((run & 15) << 4)];
            for (int i = 0; i < candidates; ++i) {
                const float cost = base + own[i] + lambda * symbolBits[size[i]];
                if (cost < best[k]) {
                    best[k] = cost;
                    previous[k] = j;
                    chosen[k] = top - i;
                }
            }
        }
        alive[aliveCount++] = k;
    }
    // The block ends after its last non-zero value: an end-of-block code unless that is position 63.
    int last = 0;
    float total = infinite;
    for (int a = 0; a < aliveCount; ++a) {
        const int j = alive[a];
        const float cost = best[j] + (zeroPrefix[blockSize - 1] - zeroPrefix[j]) +
                           (j < blockSize - 1 ? lambda * costs.bits[0x00] : 0.0f);
        if (cost < total) {
            total = cost;
            last = j;
        }
    }
    std::fill(out, out + blockSize, std::int16_t{0});
    out[0] = static_cast<std::int16_t>(roundedValue(dct[0], quantiser.steps[0], largestDc));
    for (int k = last; k > 0; k = previous[k]) {
        const int n = zigzagToNatural[k];
        out[n] = static_cast<std::int16_t>(dct[n] < 0 ? -chosen[k] : chosen[k]);
    }
}

}  // namespace mirelo::native::jpeg
