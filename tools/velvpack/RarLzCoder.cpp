/*
 * Prices and counts the ways to code a match. The parser asks RARLZ_BestForm for the cheapest form
 * under the current match state and costs, and pushes each match it takes into that state.
 * RAR_LZSTATS builds table lengths from counted codes, and SetFromLengths turns table lengths into
 * costs for parsing. The main, distance and repeat-length tables lie in a row in one lengths
 * array.
 */
#include "RarLzCoder.h"

#include <algorithm>
#include <cstring>

#include "RarHuffman.h"

void RAR_LZSTATE::Reset() { *this = RAR_LZSTATE{}; }

void RAR_LZSTATE::Push(uint32_t length, uint32_t distance) {
    // The count runs on and its low two bits pick the slot, so a fifth match overwrites the oldest
    // distance. A distance already held is pushed again, not merged.
    adwOldDist[dwOldCount++ & 3] = distance;
    dwLastDist = distance;
    dwLastLength = length;
}

void RAR_LZCOSTS::SetDefaults() {
    std::fill(afMain, afMain + 256, 8.0f);
    std::fill(afMain + 256, afMain + RAR_MAIN_SYMBOLS, 7.0f);
    std::fill(afDist, afDist + RAR_DIST_SYMBOLS, 5.0f);
    std::fill(afRep, afRep + RAR_REP_SYMBOLS, 4.0f);
    fLiteral = 8.0f;
    bGuessed = true;
}

void RAR_LZCOSTS::SetFromLengths(const uint8_t* lengths, const uint32_t* literalCounts) {
    auto cost = [](uint8_t length) { return static_cast<float>(length ? length : RAR_MAX_CODE_BITS); };
    for (int s = 0; s < RAR_MAIN_SYMBOLS; s++) afMain[s] = cost(lengths[s]);
    for (int s = 0; s < RAR_DIST_SYMBOLS; s++) afDist[s] = cost(lengths[RAR_MAIN_SYMBOLS + s]);
    for (int s = 0; s < RAR_REP_SYMBOLS; s++) afRep[s] = cost(lengths[RAR_MAIN_SYMBOLS + RAR_DIST_SYMBOLS + s]);
    // The average is weighted by use: 30 literals of 4 bits and 10 of 8 bits make 5 bits.
    double bits = 0, count = 0;
    for (int s = 0; s < 256; s++) {
        bits += static_cast<double>(literalCounts[s]) * afMain[s];
        count += literalCounts[s];
    }
    fLiteral = count > 0 ? static_cast<float>(bits / count) : 8.0f;
    bGuessed = false;
}

void RAR_LZSTATS::Clear() { memset(this, 0, sizeof(*this)); }

void RAR_LZSTATS::Merge(const RAR_LZSTATS& other) {
    for (int s = 0; s < RAR_MAIN_SYMBOLS; s++) adwMain[s] += other.adwMain[s];
    for (int s = 0; s < RAR_DIST_SYMBOLS; s++) adwDist[s] += other.adwDist[s];
    for (int s = 0; s < RAR_REP_SYMBOLS; s++) adwRep[s] += other.adwRep[s];
}

void RAR_LZSTATS::BuildLengths(uint8_t* lengths) const {
    uint32_t main[RAR_MAIN_SYMBOLS];
    // The counts are copied so that the forced 1 for the switch symbol stays out of the sums in
    // DataBits.
    memcpy(main, adwMain, sizeof(main));
    // Every table can switch to the next one.
    main[RAR_SYM_NEW_TABLE] = 1;
    RARHUFF_BuildLengths(main, RAR_MAIN_SYMBOLS, RAR_MAX_CODE_BITS, lengths);
    RARHUFF_BuildLengths(adwDist, RAR_DIST_SYMBOLS, RAR_MAX_CODE_BITS, lengths + RAR_DIST_OFFSET);
    RARHUFF_BuildLengths(adwRep, RAR_REP_SYMBOLS, RAR_MAX_CODE_BITS, lengths + RAR_REP_OFFSET);
}

uint64_t RAR_LZSTATS::DataBits(const uint8_t* lengths) const {
    uint64_t bits = RARHUFF_Cost(adwMain, lengths, RAR_MAIN_SYMBOLS);
    bits = RARHUFF_AddBits(bits, RARHUFF_Cost(adwDist, lengths + RAR_DIST_OFFSET, RAR_DIST_SYMBOLS));
    return RARHUFF_AddBits(bits, RARHUFF_Cost(adwRep, lengths + RAR_REP_OFFSET, RAR_REP_SYMBOLS));
}

bool RARLZ_BestForm(const RAR_LZSTATE& state, const RAR_LZCOSTS& costs, uint32_t length, uint32_t distance,
                    RAR_CODE* code, float* bits) {
    // Only a strictly cheaper form replaces the best, so a tie keeps the form offered earlier.
    float best = 1e30f;
    auto offer = [&](const RAR_CODE& candidate, float candidateBits) {
        if (candidateBits < best) {
            best = candidateBits;
            *code = candidate;
        }
    };
    if (length == state.dwLastLength && distance == state.dwLastDist)
        offer({RAR_SYM_REPEAT_LAST, 0, 0, 0}, costs.afMain[RAR_SYM_REPEAT_LAST]);
    const uint32_t oldBonus = RAR_OldDistBonus(distance);
    // This test keeps the unsigned subtraction below from wrapping. Only the most recent slot
    // holding the distance is tried.
    if (length >= 2 + oldBonus) {
        for (int j = 0; j < 4; j++) {
            if (state.OldDist(j) != distance) continue;
            uint32_t value = length - 2 - oldBonus;
            int slot = RARENC_LengthSlot(value);
            offer({static_cast<uint16_t>(RAR_SYM_OLD_DIST + j), static_cast<uint8_t>(slot), 0,
                   value - g_adwRarLenBase[slot]},
                  costs.afMain[RAR_SYM_OLD_DIST + j] + costs.afRep[slot] + g_abyRarLenBits[slot]);
            break;
        }
    }
    if (length == 2 && distance <= 256) {
        // n ends at the last base not above distance - 1; the remainder goes into the extra field.
        int n = 0;
        while (n < 7 && g_adwRarShortBase[n + 1] <= distance - 1) n++;
        offer(
            {static_cast<uint16_t>(RAR_SYM_SHORT + n), 0, static_cast<uint8_t>(distance - 1 - g_adwRarShortBase[n]), 0},
            costs.afMain[RAR_SYM_SHORT + n] + g_abyRarShortBits[n]);
    }
    const uint32_t bonus = RAR_MatchBonus(distance);
    // The bonus is taken off the coded length: length 10 with a bonus of 1 is coded as value 6.
    if (length >= 3 + bonus) {
        uint32_t value = length - 3 - bonus;
        int slot = RARENC_LengthSlot(value);
        int dslot = RARENC_DistSlot(distance - 1);
        offer(
            {static_cast<uint16_t>(RAR_SYM_MATCH + slot), static_cast<uint8_t>(dslot),
             static_cast<uint8_t>(value - g_adwRarLenBase[slot]), distance - 1 - g_adwRarDistBase[dslot]},
            costs.afMain[RAR_SYM_MATCH + slot] + g_abyRarLenBits[slot] + costs.afDist[dslot] + g_abyRarDistBits[dslot]);
    }
    *bits = best;
    // best keeps its starting 1e30 when no form fits, as for length 2 at distance 300 when that is
    // no old distance; code is then left untouched.
    return best < 1e29f;
}
