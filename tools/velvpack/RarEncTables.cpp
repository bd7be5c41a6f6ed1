#include "RarEncTables.h"

// Each base is the previous one plus the number of values the previous slot
// covers (two to the power of its extra bits).
const uint32_t g_adwRarLenBase[RARENC_REP_SYMBOLS] = {0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,
                                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t g_abyRarLenBits[RARENC_REP_SYMBOLS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

const uint32_t g_adwRarDistBase[RARENC_DIST_SYMBOLS] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const uint8_t g_abyRarDistBits[RARENC_DIST_SYMBOLS] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                       7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                       15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

const uint32_t g_adwRarShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t g_abyRarShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

namespace {

int HighBit(uint32_t value) { return 31 - __builtin_clz(value); }

}  // namespace

int RARENC_LengthSlot(uint32_t value) {
    if (value < 8) return static_cast<int>(value);
    int high = HighBit(value);
    return 4 * (high - 1) + static_cast<int>((value >> (high - 2)) & 3);
}

int RARENC_DistSlot(uint32_t value) {
    if (value < 4) return static_cast<int>(value);
    // From 2^17 on every slot is 65536 wide.
    if (value >= 0x20000) return 32 + static_cast<int>(value >> 16);
    int high = HighBit(value);
    return 2 * high + static_cast<int>((value >> (high - 1)) & 1);
}
