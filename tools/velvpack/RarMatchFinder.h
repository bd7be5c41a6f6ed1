// Finds earlier occurrences of the bytes at a position within the 1 MB
// window. Two kinds of search: hash chains over four-byte prefixes for the
// fast levels, a binary tree of the window's suffixes for the best ones. Both
// can keep the last position of every two-byte pair for the short matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "HugePageAllocator.h"
#include "RarEncTables.h"
#include "RarLzLevel.h"

struct RAR_MATCH {
    uint32_t dwLength;
    uint32_t dwDistance;
};

class CRarMatchFinder {
public:
    CRarMatchFinder();
    // Starts over on a new buffer, searching as the level says; no position
    // is entered yet. expected: about how many bytes will be searched, for
    // the size of the hash table.
    void Reset(const uint8_t* data, size_t expected, const RAR_LZLEVEL& level);
    // The buffer now holds size bytes (it only grows between slides).
    void SetSize(size_t size);
    // The buffer's bytes moved down by delta (a multiple of the window):
    // every position entered moves with them, those below delta are gone.
    void Slide(size_t delta);
    // Enters the positions from..to−1 without searching. Every position is
    // entered at most once, in rising order, by this or by Find; a position
    // left out is only never found.
    void Insert(size_t from, size_t to);
    // Matches at pos against the positions entered before, then enters pos.
    // Each entry is longer than the one before; lengths are at most
    // maxLength. The first entry may be a two-byte match within 256 bytes
    // (not at the levels that find those apart, below). Returns the count.
    int Find(size_t pos, uint32_t maxLength, RAR_MATCH* out);
    // The two-byte match within 256 bytes at pos (0 or 1 of them, at most
    // maxLength long), then pos enters the table of pairs. The best level's
    // parser finds these apart, on its own thread, while another one runs
    // Find and Insert, which then leave the pairs alone.
    int FindShort(size_t pos, uint32_t maxLength, RAR_MATCH* out);
    // Length of the match at pos with the given distance, at most maxLength.
    uint32_t MatchLength(size_t pos, uint32_t distance, uint32_t maxLength) const {
        const uint8_t* a = m_pData + pos;
        const uint8_t* b = a - distance;
        uint32_t length = 0;
        while (length + 8 <= maxLength) {
            uint64_t x, y;
            memcpy(&x, a + length, 8);
            memcpy(&y, b + length, 8);
            if (x != y) return length + static_cast<uint32_t>(__builtin_ctzll(x ^ y) / 8);
            length += 8;
        }
        while (length < maxLength && a[length] == b[length]) length++;
        return length;
    }

private:
    // The first three or four bytes at pos, hashed to bits bits.
    uint32_t Hash(size_t pos, int bytes, int bits) const {
        uint32_t key =
            static_cast<uint32_t>(m_pData[pos]) << 16 | static_cast<uint32_t>(m_pData[pos + 1]) << 8 | m_pData[pos + 2];
        if (bytes == 4) key = key << 8 | m_pData[pos + 3];
        return key * 2654435761u >> (32 - bits);
    }
    uint32_t Pair(size_t pos) const { return static_cast<uint32_t>(m_pData[pos]) << 8 | m_pData[pos + 1]; }
    int ShortMatch(size_t pos, uint32_t maxLength, RAR_MATCH* out) const;
    int SearchChain(size_t pos, uint32_t maxLength, uint32_t best, RAR_MATCH* out);
    int SearchTree(size_t pos, uint32_t best, RAR_MATCH* out);
    // How far the tree compares the bytes at pos.
    uint32_t TreeLimit(size_t pos) const {
        return static_cast<uint32_t>(
            std::min<size_t>(std::min(m_Level.dwNice, uint32_t{RARENC_MAX_MATCH}), m_nSize - pos));
    }
    void Enter(size_t pos);
    // Sets a slot of the triple or pair table, noting it for the next Reset.
    void Set(std::vector<uint32_t>& table, uint32_t slot, size_t pos);

    const uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
    RAR_LZLEVEL m_Level = {};
    bool m_bPairs = false;  // Find and Insert keep the pairs
    int m_nHashBits = 12;
    std::vector<uint32_t, CHugePageAllocator<uint32_t>> m_adwHead;
    std::vector<uint32_t, CHugePageAllocator<uint32_t>>
        m_adwLinks;                     // per window slot the buffer uses: chain one, tree two (smaller, larger)
    std::vector<uint32_t> m_adwTriple;  // chains: the newest position of three bytes
    std::vector<uint32_t> m_adwPair;
    std::vector<uint32_t> m_adwNoted;  // slots set since Reset (pair ones with bit 16)
    bool m_bManyNoted = false;         // more than were noted
};
