// The fixed tables of the RAR 2.0 compressed format as the encoder sees them:
// symbol counts, the length and distance slots with their extra bits, and the
// length bonuses the decoder adds for far distances.
#pragma once

#include <cstdint>

#define RARENC_MAIN_SYMBOLS 298
#define RARENC_DIST_SYMBOLS 48
#define RARENC_REP_SYMBOLS 28
#define RARENC_DIST_OFFSET RARENC_MAIN_SYMBOLS
#define RARENC_REP_OFFSET (RARENC_MAIN_SYMBOLS + RARENC_DIST_SYMBOLS)
#define RARENC_LZ_TABLE_SIZE (RARENC_MAIN_SYMBOLS + RARENC_DIST_SYMBOLS + RARENC_REP_SYMBOLS)
#define RARENC_AUDIO_SYMBOLS 257
#define RARENC_MAX_TABLE_SIZE (4 * RARENC_AUDIO_SYMBOLS)
#define RARENC_BITLEN_SYMBOLS 19
#define RARENC_MAX_CODE_BITS 15

// Main-table symbols.
#define RARENC_SYM_REPEAT_LAST 256  // copy with the last length and distance
#define RARENC_SYM_OLD_DIST 257     // 257..260: one of the four last distances
#define RARENC_SYM_SHORT 261        // 261..268: length 2, distance up to 256
#define RARENC_SYM_NEW_TABLE 269    // a table header follows
#define RARENC_SYM_MATCH 270        // 270..297: length slot, then a distance symbol
#define RARENC_AUDIO_NEW_TABLE 256  // in audio mode

#define RARENC_WINDOW_SIZE 0x100000u
#define RARENC_MAX_DISTANCE (RARENC_WINDOW_SIZE - 1)
#define RARENC_MAX_MATCH 257

extern const uint32_t g_adwRarLenBase[RARENC_REP_SYMBOLS];
extern const uint8_t g_abyRarLenBits[RARENC_REP_SYMBOLS];
extern const uint32_t g_adwRarDistBase[RARENC_DIST_SYMBOLS];
extern const uint8_t g_abyRarDistBits[RARENC_DIST_SYMBOLS];
extern const uint32_t g_adwRarShortBase[8];
extern const uint8_t g_abyRarShortBits[8];

// The slot whose range holds a length value 0..255 (length minus its minimum).
int RARENC_LengthSlot(uint32_t value);
// The distance symbol whose range holds distance − 1 (0..0xFFFFF).
int RARENC_DistSlot(uint32_t value);

// What the decoder adds to the length of a match with a new distance
// (symbols 270..297) and of a match with an old distance (257..260).
inline uint32_t RARENC_MatchBonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }
inline uint32_t RARENC_OldDistBonus(uint32_t distance) { return (distance >= 0x101) + RARENC_MatchBonus(distance); }
