// The LZ side of the compressed stream: the decoder's match state (the four
// old distances and the last match), the estimated bit cost of every way to
// code a match, and the coded form of literals and matches.
#pragma once

#include <cstdint>

#include "RarEncTables.h"

// One coded item: a main-table symbol, its first extra field, an optional
// symbol of the distance or repeat-length table, and that symbol's extra
// field. The widths of the extra fields follow from the symbols.
struct RAR_CODE {
    uint16_t wMain;
    uint8_t bySub;
    uint8_t byExtraA;
    uint32_t dwExtraB;
};

// The match state the decoder keeps; every match updates it the same way,
// whichever symbol codes it.
struct RAR_LZSTATE {
    uint32_t adwOldDist[4];
    uint32_t dwOldCount;
    uint32_t dwLastDist;
    uint32_t dwLastLength;

    void Reset();
    // The j-th most recent distance (0 = the latest).
    uint32_t OldDist(int j) const { return adwOldDist[(dwOldCount - 1 - j) & 3]; }
    void Push(uint32_t length, uint32_t distance);
};

// Estimated bits of every symbol: the lengths of the tables in use, or
// plain guesses before the first table.
struct RAR_LZCOSTS {
    float afMain[RAR_MAIN_SYMBOLS];
    float afDist[RAR_DIST_SYMBOLS];
    float afRep[RAR_REP_SYMBOLS];
    float fLiteral;  // average bits of a literal
    bool bGuessed;   // the plain guesses, no table behind them yet

    void SetDefaults();
    // From table lengths (main, distance, repeat-length in a row) and the
    // literal counts they were made for; a symbol without a code costs as
    // the longest code.
    void SetFromLengths(const uint8_t* lengths, const uint32_t* literalCounts);
};

// Symbol counts of LZ codes, for making tables.
struct RAR_LZSTATS {
    uint32_t adwMain[RAR_MAIN_SYMBOLS];
    uint32_t adwDist[RAR_DIST_SYMBOLS];
    uint32_t adwRep[RAR_REP_SYMBOLS];

    void Clear();
    void Add(const RAR_CODE& code) {
        adwMain[code.wMain]++;
        if (code.wMain >= RAR_SYM_MATCH)
            adwDist[code.bySub]++;
        else if (code.wMain >= RAR_SYM_OLD_DIST && code.wMain < RAR_SYM_SHORT)
            adwRep[code.bySub]++;
    }
    void Merge(const RAR_LZSTATS& other);
    // Lengths for these counts in table order (main, distance, repeat
    // length), with a code for the table switch.
    void BuildLengths(uint8_t* lengths) const;
    // Bits of the codes with those lengths, extra bits left out.
    uint64_t DataBits(const uint8_t* lengths) const;
};

// The cheapest form for a match of length and distance in the state, with
// its estimated bits; false when no form can code it.
bool RARLZ_BestForm(const RAR_LZSTATE& state, const RAR_LZCOSTS& costs, uint32_t length, uint32_t distance,
                    RAR_CODE* code, float* bits);

inline RAR_CODE RARLZ_Literal(uint8_t byte) { return {byte, 0, 0, 0}; }

// Bits of the extra fields of a code.
inline int RARLZ_ExtraBitsA(const RAR_CODE& code) {
    if (code.wMain >= RAR_SYM_MATCH) return g_abyRarLenBits[code.wMain - RAR_SYM_MATCH];
    if (code.wMain >= RAR_SYM_SHORT && code.wMain < RAR_SYM_NEW_TABLE)
        return g_abyRarShortBits[code.wMain - RAR_SYM_SHORT];
    return 0;
}
inline int RARLZ_ExtraBitsB(const RAR_CODE& code) {
    if (code.wMain >= RAR_SYM_MATCH) return g_abyRarDistBits[code.bySub];
    if (code.wMain >= RAR_SYM_OLD_DIST && code.wMain < RAR_SYM_SHORT) return g_abyRarLenBits[code.bySub];
    return 0;
}
