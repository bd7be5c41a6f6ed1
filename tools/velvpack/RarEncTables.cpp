/*
 * Finds slots by arithmetic on the highest set bit, without searching a table.
 */
#include "RarEncTables.h"

namespace {

// Undefined for 0; the callers pass at least 4.
int HighBit(uint32_t value) { return 31 - __builtin_clz(value); }

}  // namespace

int RARENC_LengthSlot(uint32_t value) {
    if (value < 8) return static_cast<int>(value);
    int high = HighBit(value);
    // For 13, high is 3, giving 4 * 2 + 2 = 10, the slot of 12 and 13.
    return 4 * (high - 1) + static_cast<int>((value >> (high - 2)) & 3);
}

int RARENC_DistSlot(uint32_t value) {
    if (value < 4) return static_cast<int>(value);
    // From 2^17 on every slot is 65536 wide.
    if (value >= 0x20000) return 32 + static_cast<int>(value >> 16);
    int high = HighBit(value);
    return 2 * high + static_cast<int>((value >> (high - 1)) & 1);
}
