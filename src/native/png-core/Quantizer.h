// The colour quantiser: counted colours, an incremental splitting quantiser, k-means and nearest lookup.
#pragma once

#include <cstddef>
#include <vector>

#include "WeightedColorSpace.h"

namespace mirelo::pngcore {

struct CountedColour {
    ColourVector vector;
    double weight = 0;
};

// Starts from one node holding every colour; each split adds one palette colour and keeps the others'
// nodes, so growing from k to k' colours continues the same tree.
class SplittingQuantizer {
public:
    explicit SplittingQuantizer(std::vector<CountedColour> colours);
    std::size_t size() const { return nodes_.size(); }
    // Splits the node with the largest weighted error; false when no node can be split.
    bool split();
    // The weighted mean of every node.
    std::vector<ColourVector> palette() const;

private:
    struct Node {
        std::size_t begin = 0, end = 0;
        double weight = 0;
        std::array<double, 4> sum{};
        double error = 0;  // weighted squared distance from the mean
    };
    Node makeNode(std::size_t begin, std::size_t end) const;
    std::vector<CountedColour> colours_;
    std::vector<Node> nodes_;
};

// Index of the palette vector nearest to `v` (the first on ties).
std::size_t nearestIndex(const std::vector<ColourVector>& palette, const ColourVector& v);

// One k-means round: every colour joins its nearest entry, entries move to their members' weighted mean;
// entries with no members stay.
void kMeansStep(std::vector<ColourVector>& palette, const std::vector<CountedColour>& colours);

}  // namespace mirelo::pngcore
