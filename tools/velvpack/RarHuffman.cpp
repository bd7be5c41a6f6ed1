/*
 * Turns symbol counts into length-limited prefix codes and prices them. The lengths come from a
 * Huffman tree over sorted weights, rebuilt with flatter weights while it is too deep. The codes
 * then follow from the lengths alone, and no state is kept between calls.
 */
#include "RarHuffman.h"

#include <algorithm>
#include <cstring>

#include "RarEncTables.h"

namespace {

const int kMaxSymbols = RAR_MAX_LENGTHS;

// Depths of the leaves of a Huffman tree over weights in rising order: the
// two smallest of the leaves left and the nodes made so far join next.
// Returns the greatest depth.
int TreeDepths(const uint64_t* weights, int leaves, int* depths) {
    uint64_t weight[2 * kMaxSymbols];
    int parent[2 * kMaxSymbols];
    std::copy(weights, weights + leaves, weight);
    // Leaves take indices 0 to leaves - 1 and joined nodes follow, also in rising weight, so two
    // cursors do the work of a heap. Weights 1, 1, 2, 4 give depths 3, 3, 2, 1.
    int nextLeaf = 0, nextNode = leaves;
    for (int made = leaves; made < 2 * leaves - 1; made++) {
        int pair[2];
        for (int& taken : pair)
            taken = nextLeaf < leaves && (nextNode >= made || weight[nextLeaf] <= weight[nextNode]) ? nextLeaf++
                                                                                                    : nextNode++;
        weight[made] = weight[pair[0]] + weight[pair[1]];
        parent[pair[0]] = parent[pair[1]] = made;
    }
    int depth[2 * kMaxSymbols];
    depth[2 * leaves - 2] = 0;
    int deepest = 0;
    // A parent has a higher index than its children, so going downwards finds its depth already
    // set.
    for (int node = 2 * leaves - 3; node >= 0; node--) {
        depth[node] = depth[parent[node]] + 1;
        if (node < leaves) deepest = std::max(deepest, depth[node]);
    }
    std::copy(depth, depth + leaves, depths);
    return deepest;
}

}  // namespace

void RARHUFF_BuildLengths(const uint32_t* counts, int symbols, int maxBits, uint8_t* lengths) {
    uint64_t weight[kMaxSymbols];
    int used = 0;
    for (int s = 0; s < symbols; s++) weight[s] = counts[s];
    for (int s = 0; s < symbols; s++) used += counts[s] != 0;
    // With all counts zero, symbols 0 and 1 get one bit each.
    for (int s = 0; used < 2 && s < symbols; s++)
        if (!weight[s]) {
            weight[s] = 1;
            used++;
        }
    memset(lengths, 0, static_cast<size_t>(symbols));
    // Halving the weights flattens the tree until it fits the limit.
    for (;;) {
        // Weight and symbol in one key: equal weights keep symbol order.
        uint64_t keys[kMaxSymbols];
        int leaves = 0;
        // The low 11 bits hold the symbol, so symbols must stay below 2048.
        for (int s = 0; s < symbols; s++)
            if (weight[s]) keys[leaves++] = weight[s] << 11 | static_cast<uint64_t>(s);
        std::sort(keys, keys + leaves);
        uint64_t sorted[kMaxSymbols];
        for (int i = 0; i < leaves; i++) sorted[i] = keys[i] >> 11;
        int depths[kMaxSymbols];
        if (TreeDepths(sorted, leaves, depths) <= maxBits) {
            for (int i = 0; i < leaves; i++) lengths[keys[i] & 0x7FF] = static_cast<uint8_t>(depths[i]);
            return;
        }
        // The added 1 keeps a used symbol from dropping to zero and losing its code: 100 becomes
        // 51, 1 stays 1.
        for (int s = 0; s < symbols; s++)
            if (weight[s]) weight[s] = 1 + weight[s] / 2;
    }
}

void RARHUFF_BuildCodes(const uint8_t* lengths, int symbols, uint16_t* codes) {
    int count[RAR_MAX_CODE_BITS + 1] = {};
    for (int s = 0; s < symbols; s++) count[lengths[s]]++;
    count[0] = 0;
    uint32_t next[RAR_MAX_CODE_BITS + 2] = {};
    // Lengths 2, 1, 3, 3 make one, two and three bits start at 0, 2 and 6, giving the codes 10, 0,
    // 110, 111.
    for (int bits = 1; bits <= RAR_MAX_CODE_BITS; bits++) next[bits + 1] = (next[bits] + count[bits]) << 1;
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
