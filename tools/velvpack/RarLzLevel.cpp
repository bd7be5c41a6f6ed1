/*
 * Keeps the search settings of the five levels in one constant table and hands out references to
 * its rows.
 */
#include "RarLzLevel.h"

#include <algorithm>

#include "RarEncTables.h"

namespace {

const RAR_LZLEVEL kLevels[5] = {
    {4, 0xFFFF, 24, 0, 0, false, false, 64, 0},
    {16, 0x3FFFF, 64, 0, 0, false, true, 256, 0},
    {12, RARENC_MAX_DISTANCE, 48, 1, 0, false, true, 512, 0},
    {32, RARENC_MAX_DISTANCE, RARENC_MAX_MATCH, 2, 0, true, true, 1024, 4},
    {64, RARENC_MAX_DISTANCE, RARENC_MAX_MATCH, 0, 2, true, true, 0, 0},
};

}  // namespace

// Out-of-range levels go to the nearest row: 0 gives level 1, 9 gives level 5.
const RAR_LZLEVEL& RARLZ_Level(int level) { return kLevels[std::clamp(level, 1, 5) - 1]; }
