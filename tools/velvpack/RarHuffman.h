// Prefix codes for the compressed stream: code lengths from symbol counts,
// limited in length, and the canonical codes the decoder builds from them.
#pragma once

#include <cstdint>

// Lengths of an optimal prefix code for the counts, none longer than
// maxBits. The code is always complete: when fewer than two symbols are
// counted, the lowest uncounted ones are given a length too.
void RARHUFF_BuildLengths(const uint32_t* counts, int symbols, int maxBits, uint8_t* lengths);

// The canonical codes: shorter codes first, equal lengths in symbol order.
void RARHUFF_BuildCodes(const uint8_t* lengths, int symbols, uint16_t* codes);

// Bits that coding the counts with these lengths takes; a counted symbol
// without a code makes the cost UINT64_MAX.
uint64_t RARHUFF_Cost(const uint32_t* counts, const uint8_t* lengths, int symbols);

// Sum of two costs, UINT64_MAX staying UINT64_MAX.
inline uint64_t RARHUFF_AddBits(uint64_t a, uint64_t b) {
    return a == UINT64_MAX || b == UINT64_MAX ? UINT64_MAX : a + b;
}
