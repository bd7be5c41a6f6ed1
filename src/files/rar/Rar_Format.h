// The RAR 2.x format as the reader, the decompressor and the archive writer
// share it: the marker, the block types and flags, and the fixed facts of
// the RAR 2.0 compressed format (window, symbol counts, symbol meanings,
// length and distance slots).
#pragma once

#include <cstdint>
#include <ctime>

// ---------------------------------------------------------------------------
// Archive layout

// The marker block that starts every archive: "Rar!" 1A 07 00.
#define RAR_MARKER_SIZE 7
inline constexpr uint8_t g_abyRarMarker[RAR_MARKER_SIZE] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

// Sizes of the main header and of a file header before its name.
#define RAR_MAIN_HEADER 13
#define RAR_FILE_HEADER 32

// Block types.
#define RAR_BLOCK_MAIN 0x73
#define RAR_BLOCK_FILE 0x74
#define RAR_BLOCK_SUB 0x77

// Archive flags of the main header.
#define RAR_ARCHIVE_SOLID 0x0008
// Flags of a file block.
#define RAR_FILE_ENCRYPTED 0x0004
#define RAR_FILE_SOLID 0x0010
#define RAR_FILE_DICT_1M (4 << 5)
// All three dictionary bits set: the block stands for a folder, not a file.
#define RAR_FILE_DIRECTORY (7 << 5)
// A block with data after its header (its size follows the header size).
#define RAR_BLOCK_LONG 0x8000

// Methods run from stored (0x30) to best (0x35).
#define RAR_METHOD_STORED 0x30
#define RAR_METHOD_BEST 0x35
// Unpack versions of RAR 2.x members, and the one with RAR 2.0 encryption.
#define RAR_UNPACK_OLDEST 13
#define RAR_UNPACK_VERSION 20
// Host systems: a DOS or Win32 host's attributes are the DOS flags below, a Unix
// host's the file's mode.
#define RAR_HOST_DOS 0
#define RAR_HOST_WIN32 2
#define RAR_HOST_UNIX 3
#define RAR_ATTR_READONLY 0x01
#define RAR_ATTR_HIDDEN 0x02
#define RAR_ATTR_SYSTEM 0x04
#define RAR_ATTR_DIRECTORY 0x10
#define RAR_ATTR_ARCHIVE 0x20

// A file time in DOS form, local time: the years since 1980 from bit 25,
// the month (1..12) from bit 21, the day from 16, the hour from 11, the
// minute from 5, and the seconds halved in the five lowest bits.
inline uint32_t RAR_EncodeDosTime(const tm& local) {
    return static_cast<uint32_t>(local.tm_year - 80) << 25 | static_cast<uint32_t>(local.tm_mon + 1) << 21 |
           static_cast<uint32_t>(local.tm_mday) << 16 | static_cast<uint32_t>(local.tm_hour) << 11 |
           static_cast<uint32_t>(local.tm_min) << 5 | static_cast<uint32_t>(local.tm_sec / 2);
}
// Its fields as they are stored (not normalised), daylight saving unknown.
inline tm RAR_DecodeDosTime(uint32_t dos) {
    tm local = {};
    local.tm_year = static_cast<int>(dos >> 25) + 80;
    local.tm_mon = static_cast<int>((dos >> 21) & 15) - 1;
    local.tm_mday = static_cast<int>((dos >> 16) & 31);
    local.tm_hour = static_cast<int>((dos >> 11) & 31);
    local.tm_min = static_cast<int>((dos >> 5) & 63);
    local.tm_sec = static_cast<int>(dos & 31) * 2;
    local.tm_isdst = -1;
    return local;
}

// ---------------------------------------------------------------------------
// RAR 2.0 compressed data

#define RAR_WINDOW_SIZE 0x100000u
#define RAR_WINDOW_MASK (RAR_WINDOW_SIZE - 1)

// Symbols of each table, and where each table's code lengths lie in a
// table header.
#define RAR_MAIN_SYMBOLS 298
#define RAR_DIST_SYMBOLS 48
#define RAR_REP_SYMBOLS 28
#define RAR_SHORT_SYMBOLS 8
#define RAR_BIT_SYMBOLS 19
#define RAR_AUDIO_SYMBOLS 257
#define RAR_DIST_OFFSET RAR_MAIN_SYMBOLS
#define RAR_REP_OFFSET (RAR_MAIN_SYMBOLS + RAR_DIST_SYMBOLS)
#define RAR_TABLE_LENGTHS (RAR_MAIN_SYMBOLS + RAR_DIST_SYMBOLS + RAR_REP_SYMBOLS)
#define RAR_MAX_CHANNELS 4
#define RAR_MAX_LENGTHS (RAR_MAX_CHANNELS * RAR_AUDIO_SYMBOLS)
#define RAR_MAX_CODE_BITS 15

// Main-table symbols; 0..255 are literal bytes.
#define RAR_SYM_REPEAT_LAST 256  // copy with the last length and distance
#define RAR_SYM_OLD_DIST 257     // 257..260: one of the four last distances
#define RAR_SYM_SHORT 261        // 261..268: length 2, distance up to 256
#define RAR_SYM_NEW_TABLE 269    // a table header follows
#define RAR_SYM_MATCH 270        // 270..297: length slot, then a distance symbol
// In audio mode, the symbol after the 256 byte deltas.
#define RAR_AUDIO_NEW_TABLE 256

// Slots of lengths, distances and short distances: each base is the one
// before plus the values that slot covers (two to the power of its extra bits).
inline constexpr uint32_t g_adwRarLenBase[RAR_REP_SYMBOLS] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t g_abyRarLenBits[RAR_REP_SYMBOLS] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                             2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint32_t g_adwRarDistBase[RAR_DIST_SYMBOLS] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t g_abyRarDistBits[RAR_DIST_SYMBOLS] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr uint32_t g_adwRarShortBase[RAR_SHORT_SYMBOLS] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t g_abyRarShortBits[RAR_SHORT_SYMBOLS] = {2, 2, 3, 4, 5, 6, 6, 6};

// What the decoder adds to the length of a copy with a new distance
// (symbols 270..297) and with an old distance (257..260).
inline uint32_t RAR_MatchBonus(uint32_t distance) { return (distance >= 0x2000) + (distance >= 0x40000); }
inline uint32_t RAR_OldDistBonus(uint32_t distance) { return (distance >= 0x101) + RAR_MatchBonus(distance); }
