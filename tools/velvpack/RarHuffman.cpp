#include "RarHuffman.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "RarEncTables.h"

namespace {

// Builds a Huffman tree over the weights (sorted leaves, then internal nodes
// in the order made) and returns the depth of every leaf.
void TreeDepths(const std::vector<uint64_t>& sortedWeights, std::vector<int>* depths) {
    const int leaves = static_cast<int>(sortedWeights.size());
    std::vector<uint64_t> weight(sortedWeights);
    weight.resize(2 * leaves - 1);
    std::vector<int> parent(2 * leaves - 1, 0);
    int nextLeaf = 0, nextNode = leaves;
    auto takeSmallest = [&](int made) {
        if (nextLeaf < leaves && (nextNode >= made || weight[nextLeaf] <= weight[nextNode])) return nextLeaf++;
        return nextNode++;
    };
    for (int made = leaves; made < 2 * leaves - 1; made++) {
        int a = takeSmallest(made);
        int b = takeSmallest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = parent[b] = made;
    }
    std::vector<int> depth(2 * leaves - 1, 0);
    for (int node = 2 * leaves - 3; node >= 0; node--) depth[node] = depth[parent[node]] + 1;
    depths->assign(depth.begin(), depth.begin() + leaves);
}

}  // namespace

void RARHUFF_BuildLengths(const uint32_t* counts, int symbols, int maxBits, uint8_t* lengths) {
    std::vector<int> used;
    for (int s = 0; s < symbols; s++)
        if (counts[s]) used.push_back(s);
    for (int s = 0; used.size() < 2 && s < symbols; s++)
        if (!counts[s]) used.push_back(s);
    memset(lengths, 0, static_cast<size_t>(symbols));

    std::vector<uint64_t> weight(static_cast<size_t>(symbols));
    for (int s : used) weight[s] = std::max<uint64_t>(counts[s], 1);
    std::vector<int> order(used);
    std::vector<uint64_t> sorted(order.size());
    std::vector<int> depths;
    // Halving the weights flattens the tree until it fits the limit.
    for (;;) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weight[a] < weight[b]; });
        for (size_t i = 0; i < order.size(); i++) sorted[i] = weight[order[i]];
        TreeDepths(sorted, &depths);
        if (*std::max_element(depths.begin(), depths.end()) <= maxBits) break;
        for (int s : used) weight[s] = 1 + weight[s] / 2;
    }
    for (size_t i = 0; i < order.size(); i++) lengths[order[i]] = static_cast<uint8_t>(depths[i]);
}

void RARHUFF_BuildCodes(const uint8_t* lengths, int symbols, uint16_t* codes) {
    int count[RARENC_MAX_CODE_BITS + 1] = {};
    for (int s = 0; s < symbols; s++) count[lengths[s]]++;
    count[0] = 0;
    uint32_t next[RARENC_MAX_CODE_BITS + 2] = {};
    for (int bits = 1; bits <= RARENC_MAX_CODE_BITS; bits++) next[bits + 1] = (next[bits] + count[bits]) << 1;
    for (int s = 0; s < symbols; s++) codes[s] = lengths[s] ? static_cast<uint16_t>(next[lengths[s]]++) : 0;
}

uint64_t RARHUFF_Cost(const uint32_t* counts, const uint8_t* lengths, int symbols) {
    uint64_t bits = 0;
    for (int s = 0; s < symbols; s++) {
        if (!counts[s]) continue;
        if (!lengths[s]) return UINT64_MAX;
        bits += static_cast<uint64_t>(counts[s]) * lengths[s];
    }
    return bits;
}
