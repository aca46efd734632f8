// Huffman code lengths from symbol counts, limited to the 16 bits a JPEG table can hold.
#include "AcCosts.h"

#include <algorithm>
#include <queue>
#include <vector>

#include "BlockLayout.h"

namespace mirelo::native::jpeg {
namespace {

constexpr int longestCode = 16;

// Code length of every symbol of the unlimited Huffman code; ties broken by node index, so the
// result depends on the counts alone.
std::vector<int> huffmanLengths(const std::vector<std::uint64_t>& weights) {
    const std::size_t leaves = weights.size();
    std::vector<int> parent(2 * leaves, -1);
    using Node = std::pair<std::uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
    for (std::size_t i = 0; i < leaves; ++i) queue.push({weights[i], static_cast<int>(i)});
    int next = static_cast<int>(leaves);
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        parent[a.second] = parent[b.second] = next;
        queue.push({a.first + b.first, next++});
    }
    std::vector<int> lengths(leaves, 0);
    for (std::size_t i = 0; i < leaves; ++i)
        for (int n = parent[i]; n != -1; n = parent[n]) ++lengths[i];
    return lengths;
}

}  // namespace

void AcSymbolCounts::add(const AcSymbolCounts& other) {
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += other.counts[i];
}

void AcSymbolCounts::addBlock(const std::int16_t* natural) {
    int run = 0;
    for (int k = 1; k < blockSize; ++k) {
        const int value = natural[zigzagToNatural[k]];
        if (value == 0) {
            ++run;
            continue;
        }
        for (; run >= 16; run -= 16) ++counts[0xF0];
        ++counts[static_cast<std::size_t>((run << 4) | magnitudeBits(value))];
        run = 0;
    }
    if (run > 0) ++counts[0x00];
}

AcCosts acCostsFrom(const AcSymbolCounts& counts) {
    std::vector<int> symbols;
    std::vector<std::uint64_t> weights;
    for (int s = 0; s < 256; ++s)
        if (counts.counts[s] != 0) {
            symbols.push_back(s);
            weights.push_back(counts.counts[s]);
        }
    AcCosts costs;
    int longest = 1;
    if (symbols.size() == 1) {
        costs.bits[static_cast<std::size_t>(symbols[0])] = 1;
    } else if (!symbols.empty()) {
        std::vector<int> lengths = huffmanLengths(weights);
        // Lengths above 16 are folded back the standard way: two codes at the deepest level become
        // one a level up, and a shorter code is split to make room.
        std::array<int, 64> perLength{};
        for (int length : lengths) ++perLength[static_cast<std::size_t>(std::min(length, 63))];
        for (int i = 63; i > longestCode; --i)
            while (perLength[i] > 0) {
                int j = i - 2;
                while (perLength[j] == 0) --j;
                perLength[i] -= 2;
                perLength[i - 1] += 1;
                perLength[j + 1] += 2;
                perLength[j] -= 1;
            }
        // The most frequent symbols take the shortest codes.
        std::vector<std::size_t> order(symbols.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
        std::size_t at = 0;
        for (int length = 1; length <= longestCode; ++length)
            for (int n = 0; n < perLength[length]; ++n, ++at) {
                costs.bits[static_cast<std::size_t>(symbols[order[at]])] = static_cast<float>(length);
                longest = length;
            }
    }
    for (int s = 0; s < 256; ++s)
        if (counts.counts[s] == 0) costs.bits[static_cast<std::size_t>(s)] = static_cast<float>(std::min(longest + 2, longestCode));
    return costs;
}

}  // namespace mirelo::native::jpeg
