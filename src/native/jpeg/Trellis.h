// Quantisation of one block: plain rounding, or the rate-distortion optimal choice of AC values.
#pragma once

#include <array>
#include <cstdint>

#include "AcCosts.h"

namespace mirelo::native::jpeg {

// One component's quantisation: the table's steps in the coefficient fixed point, and how much an
// error at each frequency counts, both in natural order.
struct BlockQuantiser {
    std::array<float, 64> steps{};
    std::array<float, 64> inverseSteps{};
    std::array<float, 64> weights{};
};

// Nearest value of every coefficient.
void roundBlock(const std::int16_t* dct, const BlockQuantiser& quantiser, std::int16_t* out);

// Chooses the AC values (in zigzag order, by dynamic programming over the position of the previous
// non-zero value) that minimise  sum w_k ((c_k - v_k q_k) / q_k)^2 + lambda * bits,  the bits counted
// with `costs` exactly as the baseline entropy coder spends them (runs, sixteen-zero codes, end of
// block, magnitude bits). The DC value is rounded: its cost depends on the neighbour's.
void trellisBlock(const std::int16_t* dct, const BlockQuantiser& quantiser, const AcCosts& costs, float lambda,
                  std::int16_t* out);

}  // namespace mirelo::native::jpeg
