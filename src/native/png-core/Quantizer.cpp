// Splitting quantiser with best-variance cuts, k-means refinement and brute-force nearest search.
#include "Quantizer.h"

#include <algorithm>
#include <limits>

namespace mirelo::pngcore {

// With no colours there is no root node, so size() is 0, palette() is empty and split() returns
// false.
SplittingQuantizer::SplittingQuantizer(std::vector<CountedColour> colours) : colours_(std::move(colours)) {
    if (!colours_.empty()) nodes_.push_back(makeNode(0, colours_.size()));
}

// Gets the error in one pass as the weighted sum of squares minus sum² / weight, with no second
// loop over the mean. On one channel, values 0 and 10 of weight 1 give 100 - 10² / 2 = 50, the
// same as 25 + 25 around the mean 5.
SplittingQuantizer::Node SplittingQuantizer::makeNode(std::size_t begin, std::size_t end) const {
    Node node;
    node.begin = begin;
    node.end = end;
    double squares = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const auto& c = colours_[i];
        node.weight += c.weight;
        for (int k = 0; k < 4; ++k) {
            node.sum[k] += c.weight * c.vector[k];
            squares += c.weight * double(c.vector[k]) * c.vector[k];
        }
    }
    double meanSquares = 0;
    if (node.weight > 0)
        for (int k = 0; k < 4; ++k) meanSquares += node.sum[k] * node.sum[k] / node.weight;
    // Rounding can push the difference slightly below zero, hence the clamp.
    node.error = std::max(0.0, squares - meanSquares);
    return node;
}

bool SplittingQuantizer::split() {
    std::size_t chosen = nodes_.size();
    double worst = 0;
    // Nodes with a single colour or no error are passed over, and on a tie the earliest node is
    // chosen.
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
        if (nodes_[n].end - nodes_[n].begin > 1 && nodes_[n].error > worst) {
            worst = nodes_[n].error;
            chosen = n;
        }
    }
    if (chosen == nodes_.size()) return false;
    // A copy is needed because the chosen slot is overwritten below before node.end is used for
    // the second half.
    Node node = nodes_[chosen];

    // Cut along the axis of largest spread, at the position that leaves the least total error.
    int axis = 0;
    double spread = -1;
    for (int k = 0; k < 4; ++k) {
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (std::size_t i = node.begin; i < node.end; ++i) {
            lo = std::min(lo, colours_[i].vector[k]);
            hi = std::max(hi, colours_[i].vector[k]);
        }
        if (hi - lo > spread) {
            spread = hi - lo;
            axis = k;
        }
    }
    // Only this node's range is reordered, so the index ranges held by the other nodes stay valid.
    std::sort(colours_.begin() + node.begin, colours_.begin() + node.end,
              [axis](const CountedColour& a, const CountedColour& b) { return a.vector[axis] < b.vector[axis]; });
    double leftWeight = 0, leftSum = 0;
    const double totalSum = node.sum[axis], totalWeight = node.weight;
    std::size_t cut = node.begin + 1;
    double best = -1;
    // Stopping one short of the end keeps at least one colour on the right. For values 0, 1 and 10
    // of weight 1, cutting after 0 scores 0 + 11² / 2 = 60.5 and cutting after 1 scores 1² / 2 +
    // 10² = 100.5, so the cut falls between 1 and 10.
    for (std::size_t i = node.begin; i + 1 < node.end; ++i) {
        leftWeight += colours_[i].weight;
        leftSum += colours_[i].weight * colours_[i].vector[axis];
        const double rightWeight = totalWeight - leftWeight, rightSum = totalSum - leftSum;
        if (leftWeight <= 0 || rightWeight <= 0) continue;
        // Maximising this between-part term minimises the error left inside the two parts.
        const double score = leftSum * leftSum / leftWeight + rightSum * rightSum / rightWeight;
        if (score > best) {
            best = score;
            cut = i + 1;
        }
    }
    // The left part keeps the old slot and the right part goes to the end, so other nodes keep
    // their palette positions.
    nodes_[chosen] = makeNode(node.begin, cut);
    nodes_.push_back(makeNode(cut, node.end));
    return true;
}

std::vector<ColourVector> SplittingQuantizer::palette() const {
    std::vector<ColourVector> out;
    out.reserve(nodes_.size());
    for (const auto& node : nodes_) {
        ColourVector v{};
        if (node.weight > 0)
            for (int k = 0; k < 4; ++k) v[k] = float(node.sum[k] / node.weight);
        out.push_back(v);
    }
    return out;
}

// An empty palette also yields 0, so callers must rule that out before using the result as an
// index.
std::size_t nearestIndex(const std::vector<ColourVector>& palette, const ColourVector& v) {
    std::size_t best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const float d = distanceSquared(palette[i], v);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void kMeansStep(std::vector<ColourVector>& palette, const std::vector<CountedColour>& colours) {
    if (palette.empty()) return;
    // Slots 0 to 3 gather weighted channel sums and slot 4 the total weight. Entries move only
    // after all colours are assigned, so every assignment in a round sees the same palette.
    std::vector<std::array<double, 5>> sums(palette.size(), std::array<double, 5>{});
    for (const auto& c : colours) {
        auto& s = sums[nearestIndex(palette, c.vector)];
        for (int k = 0; k < 4; ++k) s[k] += c.weight * c.vector[k];
        s[4] += c.weight;
    }
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (sums[i][4] > 0)
            for (int k = 0; k < 4; ++k) palette[i][k] = float(sums[i][k] / sums[i][4]);
}

}  // namespace mirelo::pngcore
