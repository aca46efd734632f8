// Precomputed one-axis filter weights: for each output pixel the first source index and its taps.
#pragma once

#include <cstdint>
#include <vector>

namespace mirelo::imaging {

struct AxisWeights {
    std::int64_t outputCount = 0;
    std::int64_t tapsPerOutput = 0;  // the stride of `weights`; unused taps are 0
    std::vector<std::int64_t> first;   // first source index per output, -1 when the output is not covered
    std::vector<std::int64_t> count;   // taps used per output
    std::vector<double> weights;       // outputCount × tapsPerOutput, each row summing to the coverage

    bool covered(std::int64_t i) const { return first[static_cast<std::size_t>(i)] >= 0; }
};

// Lanczos-3 weights mapping sourceCount pixels onto [offset, offset + length) of an outputCount axis.
// When shrinking the kernel is widened by the factor so that every source pixel contributes.
AxisWeights lanczosWeights(std::int64_t sourceCount, std::int64_t outputCount, double offset, double length);

}  // namespace mirelo::imaging
