// The check value and the RAR 2.0 cipher. The cipher's rounds are where the
// reading of an encrypted archive spends its time; they build with the
// build's own flags, since -O3 makes them no faster than -O2.
#include "files/rar/Rar_Crypt.h"

#include <zlib.h>

#include <cstring>

#include "system/Sys_Bytes.h"

uint32_t g_adwRARCRCTable[256];

namespace {

// The format's initial key words and substitution table.
const uint32_t kInitialKeys[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

const uint8_t kInitialSubst[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233, 14,  88,
    219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,
    217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235, 107, 250,
    75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,
    121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245,
    63,  11,  164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210,
    8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134,
    59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132,
    22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184,
    160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84,
};

uint32_t RotateLeft(uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

// The substitution of every byte of a word, from the spread tables.
inline uint32_t Substitute(const uint32_t (*subst)[256], uint32_t value) {
    return subst[0][value & 0xFF] | subst[1][value >> 8 & 0xFF] | subst[2][value >> 16 & 0xFF] | subst[3][value >> 24];
}

// One round: a and b take in the substitutions of c and d under the round's
// key. The caller swaps the roles of the pairs from round to round instead of
// moving the words, and runs the rounds four at a time, so that each takes
// its key word from a register.
inline void Round(const uint32_t (*subst)[256], uint32_t& a, uint32_t& b, uint32_t c, uint32_t d, uint32_t key) {
    a ^= Substitute(subst, key ^ (c + RotateLeft(d, 11)));
    b ^= Substitute(subst, key + (d ^ RotateLeft(c, 17)));
}

// After each block the key words take in the CRC table's entries of the
// encrypted block's bytes: byte i of the block goes to key word i mod 4.
inline void UpdateKeys(RAR_CIPHER* cipher, const uint8_t* block) {
    uint32_t k0 = cipher->adwKey[0], k1 = cipher->adwKey[1], k2 = cipher->adwKey[2], k3 = cipher->adwKey[3];
    for (int i = 0; i < RAR_CRYPT_BLOCK; i += 4) {
        uint32_t word = SYS_GetLong(block + i);
        k0 ^= g_adwRARCRCTable[word & 0xFF];
        k1 ^= g_adwRARCRCTable[word >> 8 & 0xFF];
        k2 ^= g_adwRARCRCTable[word >> 16 & 0xFF];
        k3 ^= g_adwRARCRCTable[word >> 24];
    }
    cipher->adwKey[0] = k0;
    cipher->adwKey[1] = k1;
    cipher->adwKey[2] = k2;
    cipher->adwKey[3] = k3;
}

// A block in the rounds: its four words and the key words it is crypted with.
struct LANE {
    uint32_t a, b, c, d;
    uint32_t k0, k1, k2, k3;
};

inline LANE StartLane(const RAR_CIPHER* cipher, const uint8_t* block) {
    LANE lane;
    lane.k0 = cipher->adwKey[0];
    lane.k1 = cipher->adwKey[1];
    lane.k2 = cipher->adwKey[2];
    lane.k3 = cipher->adwKey[3];
    lane.a = SYS_GetLong(block) ^ lane.k0;
    lane.b = SYS_GetLong(block + 4) ^ lane.k1;
    lane.c = SYS_GetLong(block + 8) ^ lane.k2;
    lane.d = SYS_GetLong(block + 12) ^ lane.k3;
    return lane;
}

inline void FinishLane(const LANE& lane, uint8_t* block) {
    SYS_PutLong(block, lane.c ^ lane.k0);
    SYS_PutLong(block + 4, lane.d ^ lane.k1);
    SYS_PutLong(block + 8, lane.a ^ lane.k2);
    SYS_PutLong(block + 12, lane.b ^ lane.k3);
}

// The 32 rounds of every lane given, side by side, their keys running from
// key word 0 to 3 (encryption) or from 3 to 0 (decryption). One block's
// rounds are a single chain of table loads; other, independent blocks fill
// the time its loads wait.
template <bool kDecrypt, typename... Lanes>
void Rounds(const uint32_t (*subst)[256], Lanes&... lane) {
    for (int i = 0; i < 8; i++) {
        (Round(subst, lane.a, lane.b, lane.c, lane.d, kDecrypt ? lane.k3 : lane.k0), ...);
        (Round(subst, lane.c, lane.d, lane.a, lane.b, kDecrypt ? lane.k2 : lane.k1), ...);
        (Round(subst, lane.a, lane.b, lane.c, lane.d, kDecrypt ? lane.k1 : lane.k2), ...);
        (Round(subst, lane.c, lane.d, lane.a, lane.b, kDecrypt ? lane.k0 : lane.k3), ...);
    }
}

// Decrypts as many blocks from data on as lanes are given. The keys of a
// block follow from the encrypted bytes of the block before, so every
// block's keys are known before any of them is decrypted.
template <typename... Lanes>
void DecryptLanes(RAR_CIPHER* cipher, uint8_t* data, Lanes&... lane) {
    uint8_t* block = data;
    ((lane = StartLane(cipher, block), UpdateKeys(cipher, block), block += RAR_CRYPT_BLOCK), ...);
    Rounds<true>(cipher->adwSubst, lane...);
    block = data;
    ((FinishLane(lane, block), block += RAR_CRYPT_BLOCK), ...);
}

}  // namespace

void RAR_InitCRC() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++) value = value & 1 ? value >> 1 ^ 0xEDB88320u : value >> 1;
        g_adwRARCRCTable[i] = value;
    }
}

// zlib's crc32 is the same check value (it complements on the way in and
// out), computed several bytes at a time.
uint32_t RAR_UpdateCRC(uint32_t running, const void* data, size_t size) {
    const Bytef* bytes = static_cast<const Bytef*>(data);
    uLong crc = ~running & 0xFFFFFFFFu;
    while (size) {
        uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return ~static_cast<uint32_t>(crc);
}

uint32_t RAR_CRC32(const void* data, size_t size) { return ~RAR_UpdateCRC(0xFFFFFFFFu, data, size); }

void RAR_SetCryptKeys(RAR_CIPHER* cipher, const char* password) {
    uint8_t padded[256] = {};
    size_t length = strnlen(password, 255);
    memcpy(padded, password, length);
    memcpy(cipher->adwKey, kInitialKeys, sizeof(kInitialKeys));
    memcpy(cipher->abySubst, kInitialSubst, sizeof(kInitialSubst));
    for (int j = 0; j < 256; j++) {
        for (size_t i = 0; i < length; i += 2) {
            uint32_t n1 = g_adwRARCRCTable[(padded[i] - j) & 0xFF] & 0xFF;
            uint32_t n2 = g_adwRARCRCTable[(padded[i + 1] + j) & 0xFF] & 0xFF;
            for (uint32_t k = 1; n1 != n2; n1 = (n1 + 1) & 0xFF, k++) {
                uint8_t swap = cipher->abySubst[n1];
                cipher->abySubst[n1] = cipher->abySubst[(n1 + i + k) & 0xFF];
                cipher->abySubst[(n1 + i + k) & 0xFF] = swap;
            }
        }
    }
    for (int lane = 0; lane < 4; lane++)
        for (int b = 0; b < 256; b++)
            cipher->adwSubst[lane][b] = static_cast<uint32_t>(cipher->abySubst[b]) << (8 * lane);
    for (size_t offset = 0; offset < length; offset += RAR_CRYPT_BLOCK) RAR_EncryptBlock(cipher, padded + offset);
    memset(padded, 0, sizeof(padded));
}

void RAR_EncryptBlock(RAR_CIPHER* cipher, uint8_t* block) {
    LANE lane = StartLane(cipher, block);
    Rounds<false>(cipher->adwSubst, lane);
    FinishLane(lane, block);
    UpdateKeys(cipher, block);
}

void RAR_DecryptBlock(RAR_CIPHER* cipher, uint8_t* block) {
    LANE lane;
    DecryptLanes(cipher, block, lane);
}

// Three blocks at a time: with two the table loads still wait, four are no
// faster than three (measured on x86-64).
void RAR_DecryptBlocks(RAR_CIPHER* cipher, uint8_t* data, size_t count) {
    for (; count >= 3; count -= 3, data += 3 * RAR_CRYPT_BLOCK) {
        LANE first, second, third;
        DecryptLanes(cipher, data, first, second, third);
    }
    for (; count; count--, data += RAR_CRYPT_BLOCK) RAR_DecryptBlock(cipher, data);
}
